#pragma once

#include "shell/main_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kemra::testing {

// A main thread the test itself pumps: posted work waits until drain() runs it
// on the test's thread.
class FakeMainThread final : public shell::MainThread {
public:
    void post(std::function<void()> work) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_ready.notify_all();
    }

    // Delayed work is queued at once; the delays asked for are kept for the test.
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_delays.push_back(delay);
        }
        post(std::move(work));
    }

    std::vector<std::chrono::milliseconds> delays() const
    {
        std::lock_guard lock(m_mutex);
        return m_delays;
    }

    bool is_current() const override { return std::this_thread::get_id() == m_owner; }

    // Runs everything posted so far, then waits (up to the limit) for `done`.
    template <typename Predicate>
    bool drain_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            drain();
            if (done())
                return true;
            std::unique_lock lock(m_mutex);
            if (!m_ready.wait_until(lock, deadline, [&] { return !m_queue.empty(); }))
                return done();
        }
    }

    void drain()
    {
        while (true) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty())
                    return;
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }

private:
    std::thread::id m_owner { std::this_thread::get_id() };
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<std::chrono::milliseconds> m_delays;
    std::deque<std::function<void()>> m_queue;
};

}
