#pragma once

#include <mutex>
#include <utility>

namespace kemra::mpv_windows {

// One field behind its own mutex, held only for the step that reads or
// replaces it.
template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    // Answers the old value and leaves a default one.
    T take() { return exchange(T {}); }
    T exchange(T value)
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, std::move(value));
    }
    template <typename F>
    auto with(F work)
    {
        std::lock_guard lock(m_mutex);
        return work(m_value);
    }
    std::mutex& mutex() const { return m_mutex; }
    // Only with mutex() held.
    T& locked_value() { return m_value; }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

}
