#pragma once

#include "shell/window_control.h"

#include <optional>

namespace kemra::shell {

// A window's start size on a monitor (logical pixels): scaled down, keeping
// its shape, until it fits (never up), rounded down, at least `minimum` and
// never wider or taller than the monitor. Without a monitor, `wanted` as it is.
WindowSize fit_window_size(WindowSize wanted, std::optional<WindowSize> monitor, WindowSize minimum);

}
