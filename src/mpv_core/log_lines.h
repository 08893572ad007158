#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::mpv_core {

// The newest lines of the in-process player's log; they belong to the state,
// so they outlive one player and the next appends to them.
class LogLines {
public:
    static constexpr std::size_t CAPACITY = 8000;

    void append(std::string line)
    {
        std::lock_guard lock(m_mutex);
        if (m_lines.size() >= CAPACITY)
            m_lines.pop_front();
        m_lines.push_back(std::move(line));
    }

    // Oldest first.
    std::vector<std::string> copy() const
    {
        std::lock_guard lock(m_mutex);
        return { m_lines.begin(), m_lines.end() };
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

}
