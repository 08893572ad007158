/*
 * Filters a requested aspect ratio before locking a window: 1.5 passes, while 0, negatives, NaN
 * and infinity become no ratio.
 */
#include "mpv_popout/pip_aspect_lock.h"

#include "shell/window_control.h"

#include <cmath>

namespace kemra::mpv_popout {

std::optional<double> usable_ratio(std::optional<double> ratio)
{
    if (ratio && std::isfinite(*ratio) && *ratio > 0)
        return ratio;
    return std::nullopt;
}

Result<void> set_pip_aspect_lock(shell::WindowControl& window, std::optional<double> ratio)
{
    return window.set_aspect_lock(usable_ratio(ratio));
}

}
