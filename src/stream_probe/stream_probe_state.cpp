/*
 * Tracks the active scan and the scan threads under two separate locks, so pausing a scan never
 * waits for a thread to be joined. A scan's thread raises its flag as its last step, and the next
 * start clears it away. Shutdown signals first and joins afterwards; the destructor repeats it,
 * which finds an empty list after an explicit call.
 */
#include "stream_probe/stream_probe_state.h"

namespace kemra::stream_probe {

StreamProbeState::StreamProbeState() = default;

StreamProbeState::~StreamProbeState()
{
    shutdown();
}

std::optional<ProbeScanHandle> StreamProbeState::take_active_scan()
{
    std::lock_guard lock(m_registry_mutex);
    return std::exchange(m_active_probe_scan, std::nullopt);
}

void StreamProbeState::register_active_scan(ProbeScanHandle handle)
{
    std::lock_guard lock(m_registry_mutex);
    m_active_probe_scan = std::move(handle);
}

bool StreamProbeState::set_active_scan_paused(bool paused)
{
    std::lock_guard lock(m_registry_mutex);
    if (!m_active_probe_scan)
        return false;
    m_active_probe_scan->paused->store(paused);
    return true;
}

void StreamProbeState::start_scan(std::function<void()> scan)
{
    std::lock_guard lock(m_scans_mutex);
    // Erasing a finished entry joins its thread, which is brief because only the flag's store was
    // left to do.
    m_scans.remove_if([](const Scan& finished) { return finished.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_scans.push_back({ done, std::jthread([scan = std::move(scan), done] {
                           scan();
                           done->store(true);
                       }) });
}

void StreamProbeState::shutdown()
{
    if (auto active = take_active_scan())
        active->cancel.request_stop();
    m_abort.request_stop();
    m_processes->close();
    // Declared outside the locked block, so the joins run after the lock is released.
    std::list<Scan> scans;
    {
        std::lock_guard lock(m_scans_mutex);
        scans.swap(m_scans);
    }
    // Each thread is joined as the list goes.
}

}
