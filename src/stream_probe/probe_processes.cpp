/*
 * Starts the probes' FFmpeg processes and keeps a list of them under one mutex. start() adds an
 * entry, and the child must later be passed to forget(), which removes it and wakes waiting
 * starts. close() refuses new starts and kills what is listed.
 */
#include "stream_probe/probe_processes.h"

#include <signal.h>

#include <algorithm>

namespace kemra::stream_probe {

Result<std::shared_ptr<platform::ChildProcess>> ProbeProcesses::start(platform::ChildOptions options,
    platform::ChildOutputHandler on_output, ProbeKind kind)
{
    // Held across the start, so close() cannot miss a process that is being started.
    std::unique_lock lock(m_mutex);
    // Single probes skip this wait. Closing also ends it, hence the check that follows.
    if (kind == ProbeKind::Scan)
        m_slot_freed.wait(lock, [&] { return m_closed || scans_running() < m_scan_limit; });
    if (m_closed)
        return Error { "the program is quitting" };
    auto child = KEMRA_TRY(platform::ChildProcess::spawn(std::move(options), std::move(on_output)));
    m_running.push_back({ child, kind });
    m_peak = std::max(m_peak, m_running.size());
    return child;
}

void ProbeProcesses::set_scan_limit(std::size_t limit)
{
    std::lock_guard lock(m_mutex);
    // A limit of 0 would leave scan starts waiting until close(). Lowering the limit stops
    // nothing: with 5 scans running and a limit of 3, starts wait until 2 remain.
    m_scan_limit = std::max<std::size_t>(limit, 1);
    m_slot_freed.notify_all();
}

void ProbeProcesses::forget(const std::shared_ptr<platform::ChildProcess>& child)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_running, [&](const Running& running) { return running.child == child; });
    m_slot_freed.notify_all();
}

// Needs m_mutex held by the caller; locking it here would deadlock start().
std::size_t ProbeProcesses::scans_running() const
{
    return static_cast<std::size_t>(
        std::count_if(m_running.begin(), m_running.end(), [](const Running& running) { return running.kind == ProbeKind::Scan; }));
}

void ProbeProcesses::close()
{
    // A copy, so the signals are sent outside the lock and forget() can proceed meanwhile.
    std::vector<Running> running;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        running = m_running;
        m_slot_freed.notify_all();
    }
    // The probe that started each one waits for its end and reaps it.
    for (const auto& each : running)
        (void)each.child->signal(SIGKILL);
}

std::size_t ProbeProcesses::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running.size();
}

std::size_t ProbeProcesses::peak() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

}
