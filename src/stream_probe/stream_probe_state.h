#pragma once

#include "stream_probe/channel_scan.h"
#include "stream_probe/probe_processes.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace kemra::stream_probe {

// The process's probing: the registry of the active scan (the newest one),
// the scans' threads and every FFmpeg process the probes run.
class StreamProbeState {
public:
    StreamProbeState();
    ~StreamProbeState();
    StreamProbeState(const StreamProbeState&) = delete;
    StreamProbeState& operator=(const StreamProbeState&) = delete;

    // The registry: each call holds its lock only for the one step.
    std::optional<ProbeScanHandle> take_active_scan();
    void register_active_scan(ProbeScanHandle handle);
    // False when no scan is registered.
    bool set_active_scan_paused(bool paused);

    // Runs a scan on a thread of its own, kept until it ends.
    void start_scan(std::function<void()> scan);

    const std::shared_ptr<ProbeProcesses>& processes() const { return m_processes; }
    // Set when the host quits: ends every transfer at once.
    std::stop_token abort_token() const { return m_abort.get_token(); }

    // Cancels the active scan, ends its transfers, kills every FFmpeg and
    // waits for the scans' threads.
    void shutdown();

private:
    std::mutex m_registry_mutex;
    std::optional<ProbeScanHandle> m_active_probe_scan;

    std::stop_source m_abort;
    std::shared_ptr<ProbeProcesses> m_processes = std::make_shared<ProbeProcesses>();

    struct Scan {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::mutex m_scans_mutex;
    std::list<Scan> m_scans;
};

}
