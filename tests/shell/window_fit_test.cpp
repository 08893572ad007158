/*
 * Checks with one table that a wanted window size is scaled down in proportion to fit the monitor,
 * kept when it fits or the monitor is unknown or 0x0, and raised to the minimum.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

namespace kemra::shell {
namespace {

TEST(WindowFit, StartSizeOnAMonitor)
{
    struct Case {
        WindowSize wanted;
        std::optional<WindowSize> monitor;
        WindowSize expected;
    };
    const WindowSize minimum { 400, 300 };
    // For 1366x768 the smaller scale, 768/1080, makes the width 1365.33, hence 1365; 3000x200
    // halves to 1500x100, then the height rises to 300.
    const Case cases[] = {
        { { 1920, 1080 }, WindowSize { 1366, 768 }, { 1365, 768 } },
        { { 1920, 1080 }, WindowSize { 1280, 720 }, { 1280, 720 } },
        { { 1920, 1080 }, WindowSize { 2560, 1440 }, { 1920, 1080 } },
        { { 1920, 1080 }, std::nullopt, { 1920, 1080 } },
        { { 3000, 200 }, WindowSize { 1500, 900 }, { 1500, 300 } },
        { { 200, 100 }, WindowSize { 1920, 1080 }, { 400, 300 } },
        { { 1920, 1080 }, WindowSize { 0, 0 }, { 1920, 1080 } },
    };
    for (const auto& c : cases) {
        auto fitted = fit_window_size(c.wanted, c.monitor, minimum);
        EXPECT_EQ(fitted.width, c.expected.width) << c.wanted.width << "x" << c.wanted.height;
        EXPECT_EQ(fitted.height, c.expected.height) << c.wanted.width << "x" << c.wanted.height;
    }
}

}
}
