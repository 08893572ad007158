/*
 * Reads a window's geometry, converts it to the saved form and keeps the tracker's last normal
 * geometry current. Sizes pass through physical pixels and are recorded as logical ones, while
 * positions stay as reported.
 */
#include "window_state/window_geometry.h"

#include "shell/window_control.h"
#include "window_state/geometry.h"
#include "window_state/window_state_tracker.h"

namespace kemra::window_state {

std::optional<PhysicalGeometry> read_physical_geometry(shell::WindowControl& window)
{
    auto size = window.inner_size();
    auto position = window.outer_position();
    if (!size || !position)
        return std::nullopt;
    double scale = window.scale_factor().value_or(1.0);
    if (!(scale > 0))
        scale = 1.0;
    return PhysicalGeometry { physical_length(size.value().width, scale), physical_length(size.value().height, scale),
        position.value().x, position.value().y, scale };
}

WindowState logical_record(const PhysicalGeometry& geometry)
{
    WindowState state;
    // 1800 physical pixels at scale 1.5 are recorded as 1200.
    state.width = logical_length(geometry.width, geometry.scale);
    state.height = logical_length(geometry.height, geometry.scale);
    state.x = geometry.x;
    state.y = geometry.y;
    return state;
}

void record_window_geometry(WindowStateTracker& tracker, shell::WindowControl& window)
{
    // Full screen changes nothing here, so the tracker still knows what lies behind it.
    if (window.is_fullscreen().value_or(false))
        return;
    bool maximized = window.is_maximized().value_or(false);
    {
        std::lock_guard lock(tracker.maximized_mutex);
        tracker.maximized = maximized;
    }
    // A maximised size must not replace the normal one that save_window_state relies on.
    if (maximized)
        return;
    auto geometry = read_physical_geometry(window);
    if (!geometry || !size_valid(geometry->width, geometry->height) || !position_valid(geometry->x, geometry->y))
        return;
    std::lock_guard lock(tracker.geometry_mutex);
    tracker.last_normal_geometry = logical_record(*geometry);
}

}
