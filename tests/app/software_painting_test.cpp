/*
 * Checks when painting moves to the CPU. The table test asks paint_on_cpu through a fake probe,
 * which answers for the environment variables and the render node from fixed values. The second
 * test lets choose_painting act on the real process environment and reads the result back with
 * getenv, so it clears CPU_PAINTING_VARIABLE before and after.
 */
#include "app/software_painting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace kemra::app {
namespace {

PaintingProbe probe(std::map<std::string, std::string> variables, bool render_node)
{
    return {
        [variables](const char* name) -> std::optional<std::string> {
            auto it = variables.find(name);
            // An absent name gives nullopt, while a variable set to "" gives an empty string, so
            // the cases can tell unset from empty.
            return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        [render_node] { return render_node; },
    };
}

TEST(SoftwarePainting, CpuPaintingWhenGlRunsInSoftware)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        bool render_node;
        bool cpu;
    };
    // In the last row LIBGL_ALWAYS_SOFTWARE=1 would give true on its own, but
    // CPU_PAINTING_VARIABLE is present, even though empty, and that alone makes the answer false.
    const Case cases[] = {
        { "GPU render node", {}, true, false },
        { "no render node", {}, false, true },
        { "Mesa told to render in software", { { "LIBGL_ALWAYS_SOFTWARE", "1" } }, true, true },
        { "software rendering switched off", { { "LIBGL_ALWAYS_SOFTWARE", "0" } }, true, false },
        { "software rendering empty", { { "LIBGL_ALWAYS_SOFTWARE", "" } }, true, false },
        { "llvmpipe chosen", { { "GALLIUM_DRIVER", "llvmpipe" } }, true, true },
        { "softpipe chosen", { { "GALLIUM_DRIVER", "softpipe" } }, true, true },
        { "a hardware driver chosen", { { "GALLIUM_DRIVER", "radeonsi" } }, true, false },
        { "the user's value kept without a render node", { { CPU_PAINTING_VARIABLE, "0" } }, false, false },
        { "the user's value kept with software GL", { { CPU_PAINTING_VARIABLE, "" }, { "LIBGL_ALWAYS_SOFTWARE", "1" } },
            true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(paint_on_cpu(probe(c.variables, c.render_node)), c.cpu) << c.name;
}

TEST(SoftwarePainting, ChoiceReachesTheEnvironmentWebProcessesInherit)
{
    // A value inherited from the shell could fail the nullptr check below.
    unsetenv(CPU_PAINTING_VARIABLE);
    EXPECT_FALSE(choose_painting(probe({}, true)));
    EXPECT_EQ(std::getenv(CPU_PAINTING_VARIABLE), nullptr);
    EXPECT_TRUE(choose_painting(probe({}, false)));
    ASSERT_NE(std::getenv(CPU_PAINTING_VARIABLE), nullptr);
    EXPECT_STREQ(std::getenv(CPU_PAINTING_VARIABLE), "1");
    // Later tests in this process would otherwise start with the variable set.
    unsetenv(CPU_PAINTING_VARIABLE);
}

}
}
