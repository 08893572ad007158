#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kemra::services {

// One thread that runs posted jobs one at a time, in the order they were posted.
// An exception a job lets out is logged and the next job runs.
// The destructor lets the queued jobs finish, then joins. When a job drops the
// last owner of its own worker (a callback that held it), the thread cannot wait
// for itself: the jobs still queued are dropped and the thread ends on its own.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // False (and the job dropped) once finish() was called.
    bool post(std::function<void()> job);
    // No job runs after the ones already queued; the thread then ends.
    void finish();
    // True once the thread has run its last job (finish() was called and the queue is empty).
    bool finished() const;
    // `job` runs once the queue has stayed empty for `quiet` after a job ran;
    // then not again until another job has run.
    void set_idle_job(std::chrono::milliseconds quiet, std::function<void()> job);

private:
    // Lives as long as the thread, which may outlive this object (see above).
    struct Queue {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool finishing { false };
        bool finished { false };
        std::function<void()> idle_job;
        std::chrono::milliseconds idle_quiet { 0 };
        bool idle_due { false };
    };

    static void loop(Queue& queue);

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
};

}
