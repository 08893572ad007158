/*
 * Picks the geometry to save, writes it with the state flags to the window state file, then copies
 * the size into the settings store. A normal window is measured directly; for a maximised or
 * full-screen one the geometry comes from WindowStateTracker, then the file, then the window
 * itself. When the user has turned size saving off, the record carries a size of zero and the
 * settings are left alone.
 */
#include "window_state/save_window_state.h"

#include "core/log.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/store.h"
#include "shell/window_control.h"
#include "window_state/geometry.h"
#include "window_state/logger.h"
#include "window_state/window_geometry.h"
#include "window_state/window_state_file.h"
#include "window_state/window_state_tracker.h"

namespace kemra::window_state {

namespace {

constexpr std::uint32_t FALLBACK_STARTUP_WIDTH = 1920;
constexpr std::uint32_t FALLBACK_STARTUP_HEIGHT = 1080;

bool dont_save_size(shell::AppHandle& app)
{
    // A store that cannot be opened, a missing setting or a value that is not a boolean counts as
    // false, so the size is saved by default.
    auto store = app.stores().open(settings::SETTINGS_STORE_FILE);
    if (!store) {
        logger()->warn("[WindowState] Failed to read store for dontSaveWindowSizeOnClose: {}", store.error().message);
        return false;
    }
    auto object = store.value()->get("settings");
    if (!object || !object->is_object())
        return false;
    auto flag = object->find("dontSaveWindowSizeOnClose");
    return flag != object->end() && flag->is_boolean() && flag->get<bool>();
}

std::optional<WindowState> tracked_geometry(WindowStateTracker* tracker)
{
    if (!tracker)
        return std::nullopt;
    std::lock_guard lock(tracker->geometry_mutex);
    return tracker->last_normal_geometry;
}

bool tracked_maximized(WindowStateTracker* tracker)
{
    if (!tracker)
        return false;
    std::lock_guard lock(tracker->maximized_mutex);
    return tracker->maximized;
}

// The geometry of a maximised or full-screen window: the normal one it will
// return to. Nothing when there is none worth writing.
std::optional<WindowState> geometry_behind_state(shell::AppHandle& app, shell::WindowControl& window,
    WindowStateTracker* tracker, bool zero_size)
{
    // The file is read only when the tracker has nothing. A candidate that fails geometry_valid,
    // such as a 0x0 record from an earlier save, gives way to a live reading.
    std::optional<WindowState> candidate = tracked_geometry(tracker);
    if (!candidate) {
        if (auto path = window_state_path(app))
            candidate = read_window_state_file(*path);
    }
    if (candidate && geometry_valid(*candidate)) {
        // Zeroed after the check, since 0x0 would fail geometry_valid.
        if (zero_size)
            candidate->width = candidate->height = 0;
        return candidate;
    }
    auto current = read_physical_geometry(window);
    // A default record still lets the caller save the maximised and full-screen flags.
    if (!current)
        return WindowState {};
    if (!position_valid(current->x, current->y)) {
        logger()->warn("[WindowState] Ignoring invalid restored position: ({}, {})", current->x, current->y);
        return std::nullopt;
    }
    auto state = logical_record(*current);
    if (zero_size)
        state.width = state.height = 0;
    return state;
}

void save_startup_size(shell::AppHandle& app, std::uint32_t width, std::uint32_t height)
{
    auto store = app.stores().open(settings::SETTINGS_STORE_FILE);
    if (!store) {
        // The store instance is the file's one writer: editing the file beside
        // it would be overwritten by its next save.
        logger()->warn("[WindowState] Failed to open store: {}", store.error().message);
        return;
    }
    // Starts from the stored object so that the other settings survive; a missing or non-object
    // value is replaced by an empty one.
    auto object = store.value()->get("settings").value_or(Json::object());
    if (!object.is_object())
        object = Json::object();
    object["startupWidth"] = width;
    object["startupHeight"] = height;
    store.value()->set("settings", std::move(object));
    if (auto saved = store.value()->save(); !saved) {
        logger()->warn("[WindowState] Failed to save store: {}", saved.error().message);
        return;
    }
    logger()->debug("[WindowState] Successfully saved store with size: {}x{}", width, height);
}

}

void save_window_state(shell::AppHandle& app)
{
    auto window = app.main_window();
    if (!window)
        return;
    auto tracker = app.state<WindowStateTracker>();

    bool fullscreen = window->is_fullscreen().value_or(false);
    // In full screen the flag comes from the tracker, where record_window_geometry left the last
    // value seen outside full screen.
    bool maximized = fullscreen ? tracked_maximized(tracker.get()) : window->is_maximized().value_or(false);
    bool zero_size = dont_save_size(app);

    std::optional<WindowState> chosen;
    if (!maximized && !fullscreen) {
        auto current = read_physical_geometry(*window);
        // A minimised or too small window leaves both the file and the settings as they were.
        if (!current || !size_valid(current->width, current->height) || !position_valid(current->x, current->y))
            return;
        chosen = logical_record(*current);
        if (zero_size)
            chosen->width = chosen->height = 0;
    } else {
        chosen = geometry_behind_state(app, *window, tracker.get(), zero_size);
        if (!chosen)
            return;
    }
    // Set last because a candidate read from the file brings its own older flags.
    chosen->maximized = maximized;
    chosen->fullscreen = fullscreen;

    if (auto path = window_state_path(app)) {
        if (auto written = write_window_state_file(*path, *chosen); !written)
            logger()->debug("[WindowState] Could not write {}: {}", path->string(), written.error().message);
    }
    if (zero_size)
        return;
    bool stateful = maximized || fullscreen;
    // Each dimension falls back on its own: a maximised window with a 0x0 record stores 1920x1080,
    // a normal one at 1200x800 stores that.
    save_startup_size(app, chosen->width == 0 && stateful ? FALLBACK_STARTUP_WIDTH : chosen->width,
        chosen->height == 0 && stateful ? FALLBACK_STARTUP_HEIGHT : chosen->height);
}

}
