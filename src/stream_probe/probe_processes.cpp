#include "stream_probe/probe_processes.h"

#include <signal.h>

#include <algorithm>

namespace kemra::stream_probe {

Result<std::shared_ptr<platform::ChildProcess>> ProbeProcesses::start(platform::ChildOptions options,
    platform::ChildOutputHandler on_output)
{
    // Held across the start, so close() cannot miss a process that is being started.
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return Error { "the program is quitting" };
    auto child = KEMRA_TRY(platform::ChildProcess::spawn(std::move(options), std::move(on_output)));
    m_running.push_back(child);
    m_peak = std::max(m_peak, m_running.size());
    return child;
}

void ProbeProcesses::forget(const std::shared_ptr<platform::ChildProcess>& child)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_running, child);
}

void ProbeProcesses::close()
{
    std::vector<std::shared_ptr<platform::ChildProcess>> running;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        running = m_running;
    }
    // The probe that started each one waits for its end and reaps it.
    for (const auto& child : running)
        (void)child->signal(SIGKILL);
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
