#pragma once

#include "core/result.h"
#include "platform/child_process.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kemra::stream_probe {

// Who runs a probe's FFmpeg: scans share a limit of processes at once, so a
// cancelled scan still finishing its channels and the scan that replaced it
// together stay within the newest scan's concurrency.
enum class ProbeKind : std::uint8_t { Single, Scan };

// Every FFmpeg process the probes run: each is registered while it runs, and
// close() kills them all and lets no new one start (the host is quitting).
class ProbeProcesses {
public:
    // A scan's start waits while the scans' limit is reached. Fails once
    // closed, or with the system's reason when the start fails.
    Result<std::shared_ptr<platform::ChildProcess>> start(platform::ChildOptions options,
        platform::ChildOutputHandler on_output, ProbeKind kind = ProbeKind::Single);
    void set_scan_limit(std::size_t limit);
    // Called once the process has been reaped.
    void forget(const std::shared_ptr<platform::ChildProcess>& child);

    void close();

    std::size_t running() const;
    // The most that ever ran at once.
    std::size_t peak() const;

private:
    struct Running {
        std::shared_ptr<platform::ChildProcess> child;
        ProbeKind kind;
    };
    std::size_t scans_running() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_slot_freed;
    std::vector<Running> m_running;
    std::size_t m_scan_limit { 32 };
    std::size_t m_peak { 0 };
    bool m_closed { false };
};

}
