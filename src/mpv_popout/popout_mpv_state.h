#pragma once

#include <mutex>

namespace kemra::mpv_popout {

// The pop-out player, one per process. Starts with no player process and no
// window.
struct PopoutMpvState {
    std::mutex mutex;
    bool running { false };
};

}
