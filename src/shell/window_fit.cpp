/*
 * Shrinks a wanted size by the tighter of its two monitor ratios, then applies the minimum and,
 * last, the monitor's limits.
 */
#include "shell/window_fit.h"

#include <algorithm>
#include <cmath>

namespace kemra::shell {

WindowSize fit_window_size(WindowSize wanted, std::optional<WindowSize> monitor, WindowSize minimum)
{
    if (!monitor || monitor->width == 0 || monitor->height == 0 || wanted.width == 0 || wanted.height == 0)
        return wanted;
    // 1920x1080 on a 1280x800 monitor: min(0.667, 0.741, 1) gives 1280x720.
    double factor = std::min({ static_cast<double>(monitor->width) / wanted.width,
        static_cast<double>(monitor->height) / wanted.height, 1.0 });
    // The epsilon keeps an exact fit from flooring one pixel short.
    auto scaled = [factor](std::uint32_t value) {
        return static_cast<std::uint32_t>(std::floor(value * factor + 1e-9));
    };
    // The monitor bound is outermost, so it wins over a larger minimum.
    return {
        std::min(monitor->width, std::max(minimum.width, scaled(wanted.width))),
        std::min(monitor->height, std::max(minimum.height, scaled(wanted.height))),
    };
}

}
