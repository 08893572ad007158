#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::app {

enum class GpuChoice : std::uint8_t {
    On,
    Off,
    // The user steers WebKit's GPU use through its own variables; the setting
    // is not applied over them.
    UserFlags,
};

// WebKit's own variables that switch parts of its GPU use off; a user who sets
// one has chosen already.
inline constexpr const char* WEBKIT_GPU_VARIABLES[] = {
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
};

// The `hardwareAcceleration` setting from the text of the settings file,
// before the shell and its store exist. Looked up inside "settings" when the
// file has that member (and only there), else at the top level; anything but
// a JSON boolean, and a missing or unparsable file, means on.
bool hardware_acceleration_setting(const std::optional<std::string>& settings_text);

// Reads one environment variable; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

GpuChoice choose_gpu(const std::optional<std::string>& settings_text, const EnvironmentLookup& environment);

// The web views' acceleration policy for a choice. With the user's own flags
// the policy stays at WebKit's default and those flags decide.
WebKitHardwareAccelerationPolicy acceleration_policy(GpuChoice choice);

}
