#pragma once

#include "core/result.h"
#include "mpv_windows/guarded.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kemra::platform {
class ChildProcess;
}

namespace kemra::mpv_windows {

class IpcConnection;
class PendingRequests;
class ProcessMonitor;
class VideoHost;
class WriterChannel;

// The waits of the sidecar engine; tests shorten them.
struct SidecarTimings {
    std::chrono::milliseconds request_timeout { 5000 };
    int connect_attempts { 6 };
    std::chrono::milliseconds connect_interval { 500 };
    // How long a new mpv must stay alive before it counts as started.
    std::chrono::milliseconds startup_check { 1000 };
    // From SIGTERM to SIGKILL when mpv is stopped.
    std::chrono::milliseconds kill_grace { 2000 };
};

// Where the engine finds its programs; tests put fakes here.
struct SidecarTools {
    std::function<std::optional<std::string>()> find_mpv;
    std::function<std::optional<std::string>()> find_ytdlp;
    // The window mpv draws into (none: nowhere); the main window's video host when unset.
    std::function<Result<std::optional<std::uint64_t>>()> video_window;
};

// The sidecar engine (an mpv process drawing into the main window, driven
// over its IPC socket), one per process. Starts stopped: no process, no
// connection. Each field has its own mutex.
struct MpvState {
    MpvState();
    ~MpvState();
    MpvState(const MpvState&) = delete;
    MpvState& operator=(const MpvState&) = delete;

    // Requests sent and not yet answered, shared with every reader.
    std::shared_ptr<PendingRequests> pending_requests;
    // Present from a successful spawn until a stop or reset: a process was
    // started and not cleaned up.
    Guarded<std::shared_ptr<ProcessMonitor>> monitor_task;
    Guarded<std::shared_ptr<platform::ChildProcess>> child;
    Guarded<pid_t> pid { 0 };
    // mpv's own window under the video host, 0 when not known.
    Guarded<std::uint64_t> mpv_window { 0 };
    // Requests are refused while it is absent.
    Guarded<std::shared_ptr<WriterChannel>> ipc_writer;
    // Last request id handed out; never reset.
    Guarded<std::uint64_t> request_counter { 0 };
    Guarded<bool> spawning { false };
    // The latest connection, closed before another one is made.
    Guarded<std::shared_ptr<IpcConnection>> connection;
    // The native child window of the main window that mpv draws into.
    Guarded<std::shared_ptr<VideoHost>> video_host;
    // The private folder of the socket, chosen once.
    Guarded<std::optional<std::filesystem::path>> socket_folder;

    SidecarTimings timings;
    SidecarTools tools;
};

}
