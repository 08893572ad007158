#pragma once

#include <cstdint>

namespace kemra::window_state {

// The main window's geometry as window_state.json keeps it: size in logical
// pixels, position of the outer frame in physical pixels.
struct WindowState {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    bool maximized { false };
    bool fullscreen { false };
};

}
