/*
 * Turns the reports of mpv's process watcher into log lines and page events until stopped. The
 * handler and the monitor share one small state object holding the emitter and the stop flag, so
 * stopping the monitor silences a handler already given away.
 */
#include "mpv_windows/process_monitor.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "mpv_core/player_events.h"
#include "mpv_error_parse/error_messages.h"
#include "mpv_windows/sidecar_events.h"

namespace kemra::mpv_windows {

namespace {

std::string optional_number(const std::optional<int>& value)
{
    return value ? std::to_string(*value) : "None";
}

}

void sidecar_process_monitor(const platform::ChildOutput& report, const EmitEvent& emit)
{
    using Kind = platform::ChildOutput::Kind;
    auto log = log::logger("kemra::mpv_windows");
    switch (report.kind) {
    case Kind::Stdout:
    case Kind::Stderr:
        // Console output may not be valid UTF-8, so it is converted before parsing. Lines without
        // a recognised HTTP error are dropped.
        if (auto message = mpv_error_parse::parse_http_error(utf8_lossy(report.text)))
            emit(mpv_core::events::HTTP_ERROR, *message);
        break;
    case Kind::Error:
        log->error("[MPV] Process error: {}", report.text);
        break;
    case Kind::Terminated:
        log->warn("[MPV] Process terminated. code={} signal={}", optional_number(report.exit.code),
            optional_number(report.exit.signal));
        // Sent whatever the exit code, so a deliberate stop must stop the monitor before ending
        // the process.
        emit(MPV_TERMINATED_EVENT, std::string(MPV_TERMINATED_MESSAGE));
        break;
    case Kind::End:
        log->warn("[MPV] Monitor task ended (process output channel closed)");
        break;
    }
}

ProcessMonitor::ProcessMonitor(EmitEvent emit)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->emit = std::move(emit);
}

platform::ChildOutputHandler ProcessMonitor::handler()
{
    // Captures the shared state rather than `this`, so the handler stays usable after the monitor
    // is destroyed.
    return [shared = m_shared](const platform::ChildOutput& report) {
        if (!shared->stopped)
            sidecar_process_monitor(report, shared->emit);
    };
}

void ProcessMonitor::watch(std::shared_ptr<platform::ChildProcess> child)
{
    // Kept as a weak pointer: the monitor does not prolong the process object's life, and stop()
    // skips one already gone.
    m_child = child;
}

void ProcessMonitor::stop()
{
    // Set first, so reports that arrive while the output is being stopped are already ignored.
    m_shared->stopped = true;
    if (auto child = m_child.lock())
        child->stop_output();
}

}
