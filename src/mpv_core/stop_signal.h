#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kemra::mpv_core {

// Raised once to end the tasks of one player; never lowered again. A task
// sleeping on it wakes at once when it is raised.
class StopSignal {
public:
    void raise()
    {
        {
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }

    bool raised() const
    {
        std::lock_guard lock(m_mutex);
        return m_raised;
    }

    // Sleeps for the duration or until raised; answers whether it is raised.
    bool wait_for(std::chrono::milliseconds duration) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, duration, [this] { return m_raised; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_raised { false };
};

}
