/*
 * Gives the tracker's remembered geometry to those who want to restore the window, with the saved
 * file as a fallback, and passes window events on to the tracker. Maximised state and geometry
 * have separate mutexes, so the two setters do not wait for each other.
 */
#include "window_state/window_state_memory.h"

#include "shell/app_handle.h"
#include "window_state/geometry.h"
#include "window_state/window_geometry.h"
#include "window_state/window_state_file.h"

namespace kemra::window_state {

std::optional<WindowState> remembered_window_geometry(
    WindowStateTracker& tracker, const std::optional<std::filesystem::path>& file)
{
    {
        std::lock_guard lock(tracker.geometry_mutex);
        // An invalid remembered geometry does not end the search; it falls through to the file.
        if (tracker.last_normal_geometry && geometry_valid(*tracker.last_normal_geometry))
            return tracker.last_normal_geometry;
    }
    // The lock's block has ended here, so reading the disk does not hold up a thread that is
    // recording geometry.
    if (!file)
        return std::nullopt;
    auto saved = read_window_state_file(*file);
    if (saved && geometry_valid(*saved))
        return saved;
    return std::nullopt;
}

void TrackerGeometryMemory::set_maximized(bool maximized)
{
    std::lock_guard lock(m_tracker->maximized_mutex);
    m_tracker->maximized = maximized;
}

void TrackerGeometryMemory::set_last_normal_geometry(const WindowState& geometry)
{
    std::lock_guard lock(m_tracker->geometry_mutex);
    m_tracker->last_normal_geometry = geometry;
}

std::optional<WindowState> TrackerGeometryMemory::remembered_window_geometry()
{
    // The namespace is needed: the bare name would find this method, which takes no arguments, and
    // hide the free function.
    return window_state::remembered_window_geometry(*m_tracker, m_file);
}

void manage_window_state(shell::AppHandle& app)
{
    auto tracker = std::make_shared<WindowStateTracker>();
    app.manage(tracker);
    app.manage<mpv_core::WindowGeometryMemory>(std::make_shared<TrackerGeometryMemory>(tracker, window_state_path(app)));
}

void handle_geometry_event(shell::AppHandle& app, shell::WindowControl& window)
{
    // Without a managed tracker the event is dropped.
    if (auto tracker = app.state<WindowStateTracker>())
        record_window_geometry(*tracker, window);
}

}
