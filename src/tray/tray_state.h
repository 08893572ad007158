#pragma once

#include <atomic>

namespace kemra::tray {

// The minimise-to-tray switch as the page last sent it, and whether a tray
// host shows the program's icon at all: without one, a hidden window could not
// be brought back.
struct TrayState {
    std::atomic<bool> minimize_to_tray { false };
    std::atomic<bool> icon_shown { false };
};

}
