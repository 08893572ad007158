#include "services/serial_worker.h"

namespace kemra::services {

SerialWorker::SerialWorker()
    : m_thread([this] { loop(); })
{
}

SerialWorker::~SerialWorker()
{
    finish();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

bool SerialWorker::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void SerialWorker::loop()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_finishing || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                m_finished = true;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}
