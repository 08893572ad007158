#pragma once

#include <cstdint>
#include <optional>

namespace kemra::mpv_core {

// The main window's normal geometry as the fullscreen toggle records and
// restores it: width and height in logical pixels, x and y physical.
struct NormalGeometry {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    bool maximized { false };
    bool fullscreen { false };
};

// What the fullscreen toggle needs of the window-state tracker: a managed
// state of this type, implemented by the tracker's owner. While none is
// managed the toggle still works, without remembering the geometry.
class WindowGeometryMemory {
public:
    virtual ~WindowGeometryMemory() = default;
    virtual void set_maximized(bool maximized) = 0;
    virtual void set_last_normal_geometry(const NormalGeometry& geometry) = 0;
    // The remembered geometry when valid (at least 400 by 300, x and y at
    // least -9999), else the saved window state's, else none.
    virtual std::optional<NormalGeometry> remembered_window_geometry() = 0;
};

}
