#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_core {

// Which engine a player command goes to; logs write the value by these names.
enum class PlayerEngine : std::uint8_t {
    LibMpv,  // the in-process player
    Sidecar, // the external player process
};

std::string_view engine_name(PlayerEngine engine);

inline constexpr std::string_view PLAYER_ENGINE_SETTING = "playerEngine";

// The engine rule on a stored value: exactly "libmpv" (ASCII case ignored)
// selects the in-process engine, and so does no value at all: on this
// platform only the in-process engine draws video beneath the page, so it is
// the default. Any other value (another text, a number ...) selects the sidecar.
PlayerEngine engine_for_setting(const std::optional<Json>& value);

// Reads the setting anew on every call, so a change applies to the next command.
PlayerEngine choose_engine(shell::AppHandle& app);
bool is_sidecar_engine(shell::AppHandle& app);

}
