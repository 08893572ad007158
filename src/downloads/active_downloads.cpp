/*
 * Keeps the senders of registered downloads and the threads that carry them under two separate
 * mutexes, so control writes do not wait for thread bookkeeping. A caller registers an id, hands
 * the receiver to work given to start, and send then reaches that work until remove_own or a newer
 * registration takes the sender out.
 */
#include "downloads/active_downloads.h"

#include <atomic>

namespace kemra::downloads {

ActiveDownloads::~ActiveDownloads()
{
    // Local, so the joins happen before m_senders and m_mutex are destroyed: work that is ending
    // may still call remove_own. Swapping also keeps m_workers_mutex free during the joins.
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_workers_mutex);
        workers.swap(m_workers);
    }
    // All are asked to stop before the first join, so they wind down side by side.
    for (auto& worker : workers)
        worker.thread.request_stop();
    // The jthreads join as the list goes.
}

std::unique_ptr<ControlReceiver> ActiveDownloads::register_download(const std::string& id)
{
    auto channel = make_control_channel();
    std::shared_ptr<ControlSender> replaced;
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_senders[id];
        replaced = std::move(slot);
        slot = std::move(channel.sender);
    }
    // Dropped outside the lock: closing wakes the older download.
    replaced.reset();
    return std::move(channel.receiver);
}

bool ActiveDownloads::send(const std::string& id, ControlValue value)
{
    std::lock_guard lock(m_mutex);
    auto it = m_senders.find(id);
    if (it == m_senders.end())
        return false;
    (void)it->second->send(value);
    return true;
}

void ActiveDownloads::remove_own(const std::string& id, const ControlReceiver& own)
{
    std::shared_ptr<ControlSender> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_senders.find(id);
        if (it == m_senders.end() || !own.same_channel(*it->second))
            return;
        removed = std::move(it->second);
        m_senders.erase(it);
    }
}

bool ActiveDownloads::contains(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    return m_senders.contains(id);
}

void ActiveDownloads::start(std::function<void(std::stop_token)> work)
{
    std::lock_guard lock(m_workers_mutex);
    // Threads that have finished are joined (at once) and let go.
    m_workers.remove_if([](const Worker& worker) { return std::atomic_ref<bool>(*worker.done).load(); });
    auto done = std::make_shared<bool>(false);
    m_workers.push_back({ std::jthread([work = std::move(work), done](std::stop_token stop) {
        work(stop);
        std::atomic_ref<bool>(*done).store(true);
    }),
        done });
}

}
