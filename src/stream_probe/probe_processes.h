#pragma once

#include "core/result.h"
#include "platform/child_process.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace kemra::stream_probe {

// Every FFmpeg process the probes run: each is registered while it runs, and
// close() kills them all and lets no new one start (the host is quitting).
class ProbeProcesses {
public:
    // Fails once closed, or with the system's reason when the start fails.
    Result<std::shared_ptr<platform::ChildProcess>> start(platform::ChildOptions options,
        platform::ChildOutputHandler on_output);
    // Called once the process has been reaped.
    void forget(const std::shared_ptr<platform::ChildProcess>& child);

    void close();

    std::size_t running() const;
    // The most that ever ran at once.
    std::size_t peak() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<platform::ChildProcess>> m_running;
    std::size_t m_peak { 0 };
    bool m_closed { false };
};

}
