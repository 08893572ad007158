#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kemra::services {

// One thread that runs posted jobs one at a time, in the order they were posted.
// The destructor lets the queued jobs finish, then joins. A job must never drop
// the last owner of its own worker.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // No job runs after the ones already queued; the thread then ends.
    void finish();
    // True once the thread has run its last job (finish() was called and the queue is empty).
    bool finished() const;

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_finishing { false };
    bool m_finished { false };
    std::thread m_thread;
};

}
