#pragma once

#include "mpv_windows/ipc_channel.h"
#include "platform/child_process.h"

#include <atomic>
#include <memory>

namespace kemra::mpv_windows {

// Turns one report of mpv's watcher into logs and page events: HTTP errors in
// its console lines and its unexpected end.
void sidecar_process_monitor(const platform::ChildOutput& report, const EmitEvent& emit);

// The monitor of one spawned process. Once stopped it emits nothing more.
class ProcessMonitor {
public:
    explicit ProcessMonitor(EmitEvent emit);

    // The handler the process's watcher calls.
    platform::ChildOutputHandler handler();
    void watch(std::shared_ptr<platform::ChildProcess> child);
    void stop();

private:
    struct Shared {
        EmitEvent emit;
        std::atomic<bool> stopped { false };
    };
    std::shared_ptr<Shared> m_shared;
    std::weak_ptr<platform::ChildProcess> m_child;
};

}
