#include "mpv_windows/mpv_state.h"

#include "mpv_windows/ipc_channel.h"
#include "mpv_windows/process_monitor.h"
#include "mpv_windows/video_host.h"
#include "platform/child_process.h"

namespace kemra::mpv_windows {

MpvState::MpvState()
    : pending_requests(std::make_shared<PendingRequests>())
{
}

// Normally stopped before the program exits; a process still running here
// ends with the state.
MpvState::~MpvState()
{
    disconnect_sidecar_ipc(*this);
    if (auto monitor = monitor_task.take())
        monitor->stop();
    if (auto running = child.take())
        running->kill(timings.kill_grace);
}

}
