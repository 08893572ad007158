/*
 * Passes results between threads through a bounded queue whose waits on both sides end when it is
 * closed.
 */
#include "stream_probe/result_queue.h"

namespace kemra::stream_probe {

ResultQueue::ResultQueue(std::size_t capacity)
    : m_capacity(capacity)
{
}

bool ResultQueue::push(ProbeResult result)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
    if (m_closed)
        return false;
    m_items.push_back(std::move(result));
    // Pushers and poppers wait on one condition, so waking a single thread could pick the wrong
    // side.
    m_changed.notify_all();
    return true;
}

std::optional<ProbeResult> ResultQueue::pop()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_items.empty(); });
    // Tests emptiness, not m_closed, so results queued before closing are still delivered.
    if (m_items.empty())
        return std::nullopt;
    ProbeResult result = std::move(m_items.front());
    m_items.pop_front();
    m_changed.notify_all();
    return result;
}

void ResultQueue::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

}
