#pragma once

#include "core/result.h"

#include <optional>

namespace kemra::shell {
class WindowControl;
}

namespace kemra::mpv_popout {

// A ratio the lock can hold: a finite number above 0.
std::optional<double> usable_ratio(std::optional<double> ratio);

// Holds the window at the ratio while the window manager resizes it, or, for
// an unusable ratio, lets its shape go free. Its minimum size stays.
Result<void> set_pip_aspect_lock(shell::WindowControl& window, std::optional<double> ratio);

}
