#pragma once

#include "window_state/window_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kemra::window_state {

// A window smaller than this, or placed further off screen, is not a geometry
// to return to (a minimised window reports about -32000).
inline constexpr std::uint64_t MIN_WIDTH = 400;
inline constexpr std::uint64_t MIN_HEIGHT = 300;
inline constexpr std::int32_t MIN_COORDINATE = -9999;

inline bool size_valid(std::uint64_t width, std::uint64_t height)
{
    return width >= MIN_WIDTH && height >= MIN_HEIGHT;
}

inline bool position_valid(std::int32_t x, std::int32_t y)
{
    return x >= MIN_COORDINATE && y >= MIN_COORDINATE;
}

inline bool geometry_valid(const WindowState& state)
{
    return size_valid(state.width, state.height) && position_valid(state.x, state.y);
}

// Physical pixels to logical: rounded half away from zero, kept in 32 bits.
inline std::uint32_t logical_length(std::uint64_t physical, double scale)
{
    if (!(scale > 0))
        scale = 1.0;
    double value = std::round(static_cast<double>(physical) / scale);
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

// Logical pixels (what the window reports) to physical.
inline std::uint64_t physical_length(std::uint32_t logical, double scale)
{
    if (!(scale > 0))
        scale = 1.0;
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(logical) * scale));
}

}
