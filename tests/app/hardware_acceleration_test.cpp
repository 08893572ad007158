/*
 * Follows the hardware acceleration choice from the settings text, through the user's WebKit
 * variables, to the policy given to WebKit. Variables reach the code through a lookup function, so
 * the cases supply a map and leave the process's own environment alone.
 */
#include "app/hardware_acceleration.h"

#include <gtest/gtest.h>

#include <map>

namespace kemra::app {
namespace {

// The lambda holds its own copy of the map, because the parameter is gone once this returns. An
// absent name gives none and an empty variable gives an empty string, so the cases can tell the
// two apart.
EnvironmentLookup environment(std::map<std::string, std::string> variables)
{
    return [variables](const char* name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// On is the default, and only a boolean false in the place that counts turns it off. When a
// `settings` member exists, whatever its type, the top-level key is ignored: "settings":"x" beside
// a top-level false still gives on.
TEST(HardwareAcceleration, SettingFromTheFileText)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        bool on;
    };
    // The text with the byte \xff holds a well-placed false, so its case passes only if invalid
    // UTF-8 discards the whole text.
    const Case cases[] = {
        { "no file", std::nullopt, true },
        { "empty file", "", true },
        { "not JSON", "{settings", true },
        { "not UTF-8", "{\"settings\":{\"hardwareAcceleration\":false,\"name\":\"\xff\"}}", true },
        { "not an object", "[false]", true },
        { "inside settings", R"({"settings":{"hardwareAcceleration":false}})", false },
        { "inside settings, on", R"({"settings":{"hardwareAcceleration":true},"hardwareAcceleration":false})", true },
        { "settings without the key ignores the top level", R"({"settings":{},"hardwareAcceleration":false})", true },
        { "settings not an object", R"({"settings":"x","hardwareAcceleration":false})", true },
        { "top level without settings", R"({"hardwareAcceleration":false})", false },
        { "text false", R"({"settings":{"hardwareAcceleration":"false"}})", true },
        { "number 0", R"({"settings":{"hardwareAcceleration":0}})", true },
        { "null", R"({"settings":{"hardwareAcceleration":null}})", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hardware_acceleration_setting(c.text), c.on) << c.name;
}

// A variable with a real value overrides the setting in both directions: with the setting off and
// the DMA-BUF variable at 1 the choice is UserFlags, not Off. An empty or blank value leaves the
// decision to the setting.
TEST(HardwareAcceleration, UsersOwnWebKitVariablesWin)
{
    const std::string off = R"({"settings":{"hardwareAcceleration":false}})";
    const std::string on = R"({"settings":{"hardwareAcceleration":true}})";
    struct Case {
        const char* name;
        std::string settings;
        std::map<std::string, std::string> variables;
        GpuChoice expected;
    };
    const Case cases[] = {
        { "setting on", on, {}, GpuChoice::On },
        { "setting off", off, {}, GpuChoice::Off },
        { "other variables do not count", off, { { "WEBKIT_FORCE_SANDBOX", "0" } }, GpuChoice::Off },
        { "compositing switched off by the user", on, { { "WEBKIT_DISABLE_COMPOSITING_MODE", "1" } },
            GpuChoice::UserFlags },
        { "DMA-BUF renderer switched off by the user", off, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" } },
            GpuChoice::UserFlags },
        { "empty variable is no flag", off, { { "WEBKIT_DISABLE_COMPOSITING_MODE", "" } }, GpuChoice::Off },
        { "blank variable is no flag", on, { { "WEBKIT_DISABLE_DMABUF_RENDERER", "  " } }, GpuChoice::On },
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_gpu(c.settings, environment(c.variables)), c.expected) << c.name;
}

// UserFlags gives the same policy as On, even where the setting was off; the user's variables then
// do the limiting.
TEST(HardwareAcceleration, PolicyForEachChoice)
{
    EXPECT_EQ(acceleration_policy(GpuChoice::On), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    EXPECT_EQ(acceleration_policy(GpuChoice::Off), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_EQ(acceleration_policy(GpuChoice::UserFlags), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

}
}
