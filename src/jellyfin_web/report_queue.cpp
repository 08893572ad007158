/*
 * Runs report jobs one at a time in push order, starting a drain only when none is running.
 */
#include "jellyfin_web/report_queue.h"

#include "net/http_client.h"

namespace kemra::jellyfin_web {

// HttpClient is incomplete in the header, so both are defined here.
ReportQueue::ReportQueue() = default;
ReportQueue::~ReportQueue() = default;

void ReportQueue::push(const Spawner& spawn, Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_draining)
            return;
        m_draining = true;
    }
    // Outside the lock, because drain takes it too.
    spawn([this] { drain(); });
}

void ReportQueue::drain()
{
    while (true) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            // The emptiness test and the flag change share one lock, or a job pushed between them
            // would find no drain.
            if (m_jobs.empty()) {
                m_draining = false;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Tried once: after a failure, jobs get null.
            if (!m_client_tried) {
                m_client_tried = true;
                if (auto client = net::HttpClient::create())
                    m_client = std::make_unique<net::HttpClient>(client.release_value());
            }
        }
        // Only this drain touches the client while it runs.
        job(m_client.get());
    }
}

}
