/*
 * Checks that a start in the tray is recognised by one exact argument at any position, first on
 * given argument lists and then on the command line of the test process itself.
 */
#include "autostart/startup_tray.h"

#include <gtest/gtest.h>

#include <vector>

namespace kemra::autostart {
namespace {

TEST(StartupTray, WholeArgumentAnywhereOnTheCommandLine)
{
    using Arguments = std::vector<std::string>;
    struct Case {
        Arguments arguments;
        bool tray;
    };
    // The match is on the whole argument and on case, so a value after = or a leading space makes
    // it a different one.
    const Case cases[] = {
        { { "/usr/bin/kemra", "--startup-tray" }, true },
        { { "/usr/bin/kemra", "--verbose", "--startup-tray", "x" }, true },
        { { "--startup-tray" }, true }, // the program path counts too
        { { "/usr/bin/kemra" }, false },
        { { "/usr/bin/kemra", "--Startup-Tray" }, false },
        { { "/usr/bin/kemra", "--startup-tray=1" }, false },
        { { "/usr/bin/kemra", " --startup-tray" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_startup_tray_argument(c.arguments), c.tray) << ::testing::PrintToString(c.arguments);
}

TEST(StartupTray, ThisProcessWasNotStartedInTheTray)
{
    // Holds only while the test binary itself is run without --startup-tray.
    EXPECT_FALSE(started_via_startup_tray());
}

}
}
