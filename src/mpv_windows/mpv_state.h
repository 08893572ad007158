#pragma once

#include <mutex>

namespace kemra::mpv_windows {

// The sidecar engine (an mpv process drawing into the main window), one per
// process. Starts with nothing running: no process, no control socket.
struct MpvState {
    std::mutex mutex;
    bool running { false };
};

}
