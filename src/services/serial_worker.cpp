/*
 * Runs jobs on a single thread fed by a mutex-guarded queue. post() and finish() change the queue
 * and wake loop(), which takes one job at a time and runs it with the mutex released, so a job may
 * itself post or finish. Thread and object share ownership of the queue, so it stays valid for a
 * thread that was detached.
 */
#include "services/serial_worker.h"

#include "core/catch_all.h"
#include "core/log.h"

namespace kemra::services {

SerialWorker::SerialWorker()
    : m_queue(std::make_shared<Queue>())
    , m_thread([queue = m_queue] { loop(*queue); })
{
}

SerialWorker::~SerialWorker()
{
    finish();
    if (m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
        return;
    }
    // Swapped out under the lock but destroyed after it is released, because destroying a job runs
    // the destructors of whatever it captured.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        dropped.swap(m_queue->jobs);
    }
    m_thread.detach();
}

bool SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->finishing)
            return false;
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
    return true;
}

void SerialWorker::finish()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->finishing = true;
    }
    m_queue->wake.notify_one();
}

void SerialWorker::set_idle_job(std::chrono::milliseconds quiet, std::function<void()> job)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->idle_quiet = quiet;
    m_queue->idle_job = std::move(job);
}

bool SerialWorker::finished() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->finished;
}

void SerialWorker::loop(Queue& queue)
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue.mutex);
            auto woken = [&] { return queue.finishing || !queue.jobs.empty(); };
            if (queue.idle_due && queue.idle_job) {
                // Once `finishing` is set this returns true at once, so no idle job is picked
                // after finish().
                if (!queue.wake.wait_for(lock, queue.idle_quiet, woken)) {
                    queue.idle_due = false;
                    // Copied, not moved, so that it can run again after later jobs.
                    job = queue.idle_job;
                }
            } else {
                queue.wake.wait(lock, woken);
            }
            if (!job) {
                // No job here means the wait ended on `woken`, so an empty queue implies
                // `finishing`; jobs still queued run first.
                if (queue.jobs.empty()) {
                    queue.finished = true;
                    return;
                }
                job = std::move(queue.jobs.front());
                queue.jobs.pop_front();
                queue.idle_due = true;
            }
        }
        // A job that answers a call guards itself (shell::run_guarded); this
        // keeps the thread, and the jobs queued behind, alive when one did not.
        if (auto ran = catch_all(job); !ran)
            log::logger("kemra::shell")->error("worker job ended with an exception: {}", ran.error().message);
    }
}

}
