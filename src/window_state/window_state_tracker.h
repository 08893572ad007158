#pragma once

#include "window_state/window_state.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace kemra::window_state {

// What the main window's events remember between start and exit: its last
// normal geometry, whether it was maximised, and what to do at the next show
// after a start hidden in the tray. Starts with nothing remembered.
struct WindowStateTracker {
    std::mutex geometry_mutex;
    std::optional<WindowState> last_normal_geometry;

    std::mutex maximized_mutex;
    bool maximized { false };

    std::atomic<bool> maximize_on_next_show { false };
    std::atomic<bool> fullscreen_on_next_show { false };
};

}
