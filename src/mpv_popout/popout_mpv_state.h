#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kemra::platform {
class ChildProcess;
}

namespace kemra::mpv_popout {

class PopoutPipe;

// The record of the running pop-out. Dropping it drops the command sender,
// which ends the pipe's writer.
struct PopoutProcess {
    std::optional<std::uint64_t> window; // mpv's top-level X11 window, when found
    std::shared_ptr<PopoutPipe> sender;  // none when the socket never opened
    std::uint32_t pid { 0 };
    // Signals go through the child's pidfd, so a reused process id is never hit.
    std::shared_ptr<platform::ChildProcess> child;
    std::filesystem::path socket;
};

// The waits of an open; tests shorten them.
struct PopoutTimings {
    std::chrono::milliseconds startup_wait { 1500 };
    int pipe_attempts { 21 };
    std::chrono::milliseconds pipe_interval { 300 };
    int window_attempts { 10 };
    std::chrono::milliseconds window_interval { 300 };
    // From SIGTERM to SIGKILL when the pop-out is closed.
    std::chrono::milliseconds kill_grace { 2000 };
};

// The pop-out player, one per process. Starts with no player process and no
// window; the pop-out counts as running exactly while `record` is present.
struct PopoutMpvState {
    // Guards `record` only, and only to read, replace or take it.
    std::mutex mutex;
    std::optional<PopoutProcess> record;
    // Held for a whole open, so overlapping opens run one after the other.
    std::mutex open_mutex;
    // The private folder of the sockets, chosen once (under `mutex`).
    std::optional<std::filesystem::path> socket_folder;

    PopoutTimings timings;
    // Where mpv is found; tests put a fake here.
    std::function<std::optional<std::string>()> find_mpv;
};

}
