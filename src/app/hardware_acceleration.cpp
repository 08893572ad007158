/*
 * Turns the settings text and WebKit's environment variables into an acceleration policy.
 * choose_gpu looks at the environment first and reads the setting only when no listed variable
 * holds text; acceleration_policy then maps the choice, and only Off yields NEVER.
 */
#include "app/hardware_acceleration.h"

#include "core/json_parse.h"

#include <algorithm>
#include <cctype>

namespace kemra::app {

namespace {

// True for an empty string as well, since all_of holds on an empty range.
bool is_blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}

bool hardware_acceleration_setting(const std::optional<std::string>& settings_text)
{
    if (!settings_text)
        return true;
    auto read = parse_json(*settings_text);
    if (!read || !read.value().is_object())
        return true;
    const Json& parsed = read.value();
    const Json* scope = &parsed;
    // Once "settings" exists, the top level no longer counts: {"settings": {},
    // "hardwareAcceleration": false} gives true.
    if (auto settings = parsed.find("settings"); settings != parsed.end())
        scope = &*settings;
    if (!scope->is_object())
        return true;
    auto value = scope->find("hardwareAcceleration");
    if (value == scope->end() || !value->is_boolean())
        return true;
    return value->get<bool>();
}

GpuChoice choose_gpu(const std::optional<std::string>& settings_text, const EnvironmentLookup& environment)
{
    for (const char* name : WEBKIT_GPU_VARIABLES) {
        auto value = environment(name);
        // The value's meaning is not examined: "0" leads to UserFlags just as "1" does.
        if (value && !is_blank(*value))
            return GpuChoice::UserFlags;
    }
    return hardware_acceleration_setting(settings_text) ? GpuChoice::On : GpuChoice::Off;
}

WebKitHardwareAccelerationPolicy acceleration_policy(GpuChoice choice)
{
    switch (choice) {
    case GpuChoice::Off:
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case GpuChoice::On:
    case GpuChoice::UserFlags:
        break;
    }
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

}
