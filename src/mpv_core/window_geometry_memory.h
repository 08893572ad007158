#pragma once

#include "window_state/window_state.h"

#include <optional>

namespace kemra::mpv_core {

// The main window's normal geometry as the fullscreen toggle records and
// restores it: the same record the saved window state keeps.
using NormalGeometry = window_state::WindowState;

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
