/*
 * Applies the saved window record at start-up in a fixed order: check the position, move the
 * window, set the size behind a maximised or full-screen state, then enter that state and show the
 * window. A record with an unusable position is replaced on disk and not applied. For a tray start
 * the state is handed to WindowStateTracker instead, and the window is not shown here.
 */
#include "window_state/restore_window_state.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/window_control.h"
#include "window_state/geometry.h"
#include "window_state/logger.h"
#include "window_state/window_geometry.h"
#include "window_state/window_state_file.h"
#include "window_state/window_state_tracker.h"

#include <algorithm>

namespace kemra::window_state {

namespace {

std::string monitor_text(shell::WindowControl& window)
{
    // A failed query and a window on no monitor both give "unknown".
    auto monitor = window.current_monitor_size();
    if (!monitor || !monitor.value())
        return "unknown";
    return fmt::format("{}x{}", monitor.value()->width, monitor.value()->height);
}

// What replaces a record whose position lies far off screen.
WindowState repaired_record(shell::WindowControl& window, const WindowState& saved)
{
    WindowState repaired;
    if (auto current = read_physical_geometry(window)) {
        auto logical = logical_record(*current);
        repaired.width = logical.width;
        repaired.height = logical.height;
        repaired.x = current->x;
        repaired.y = current->y;
    } else {
        repaired = saved;
    }
    repaired.width = std::max<std::uint32_t>(repaired.width, MIN_WIDTH);
    repaired.height = std::max<std::uint32_t>(repaired.height, MIN_HEIGHT);
    // Each axis is reset on its own: a fallback record at (-32000, 120) becomes (0, 120).
    if (repaired.x < MIN_COORDINATE)
        repaired.x = 0;
    if (repaired.y < MIN_COORDINATE)
        repaired.y = 0;
    repaired.maximized = repaired.fullscreen = false;
    return repaired;
}

}

void restore_window_state(shell::AppHandle& app, bool tray_start)
{
    auto path = window_state_path(app);
    if (!path)
        return;
    auto saved = read_window_state_file(*path);
    if (!saved)
        return;
    auto window = app.main_window();
    if (!window)
        return;

    // Judged separately: a record of size 0x0, which save_window_state writes when sizes are not
    // to be kept, still restores its position.
    bool size_ok = size_valid(saved->width, saved->height);
    bool position_ok = position_valid(saved->x, saved->y);
    logger()->info("[WindowState Diagnostics] SavedState: {}x{} at ({}, {}) | Maximized: {}, Fullscreen: {} | Monitor: {} | "
                   "ScaleFactor: {} | Valid: {}",
        saved->width, saved->height, saved->x, saved->y, saved->maximized, saved->fullscreen, monitor_text(*window),
        window->scale_factor().value_or(1.0), size_ok && position_ok);

    if (!position_ok) {
        logger()->warn("[WindowState] Discarding invalid saved position: ({}, {})", saved->x, saved->y);
        (void)write_window_state_file(*path, repaired_record(*window, *saved));
        if (!tray_start) {
            (void)window->show();
            (void)window->set_focus();
        }
        return;
    }

    if (saved->x != 0 || saved->y != 0) {
        (void)window->set_position({ saved->x, saved->y });
        logger()->debug("[WindowState] Restored position: ({}, {})", saved->x, saved->y);
    }
    // This is the size to return to when the window leaves the state, so it has to be set before
    // maximize or set_fullscreen.
    if (size_ok && (saved->maximized || saved->fullscreen))
        (void)window->set_size({ saved->width, saved->height });

    if (tray_start) {
        if (auto tracker = app.state<WindowStateTracker>()) {
            tracker->maximize_on_next_show = saved->maximized;
            tracker->fullscreen_on_next_show = saved->fullscreen;
        }
        return;
    }
    if (saved->maximized) {
        (void)window->maximize();
        logger()->debug("[WindowState] Restored maximized state");
    }
    // Both flags can be set, because save_window_state keeps the maximised flag of a full-screen
    // window; full screen is then applied last.
    if (saved->fullscreen) {
        (void)window->set_fullscreen(true);
        logger()->debug("[WindowState] Restored fullscreen state");
    }
    (void)window->show(); // also un-minimises
}

}
