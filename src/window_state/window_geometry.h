#pragma once

#include "window_state/window_state.h"

#include <cstdint>
#include <optional>

namespace kemra::shell {
class WindowControl;
}

namespace kemra::window_state {

struct WindowStateTracker;

// What a window reports of its size and place, in physical pixels.
struct PhysicalGeometry {
    std::uint64_t width { 0 };
    std::uint64_t height { 0 };
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    double scale { 1.0 };
};

// Inner size and outer position; none when either cannot be read. A scale
// that cannot be read counts as 1.
std::optional<PhysicalGeometry> read_physical_geometry(shell::WindowControl& window);

// The record of a normal window: size made logical, position as read.
WindowState logical_record(const PhysicalGeometry& geometry);

// A move or resize of the main window: remembers whether it is maximised and,
// for a normal window of plausible size and place, its geometry.
void record_window_geometry(WindowStateTracker& tracker, shell::WindowControl& window);

}
