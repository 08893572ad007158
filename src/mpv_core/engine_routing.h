#pragma once

#include "core/json.h"
#include "core/result.h"
#include "mpv_core/player_engine.h"

#include <cstdint>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

// The operations that reach whichever engine the rule picks, for the player
// commands and for other subsystems. Nothing is retried and no fallback to the
// other engine is tried.
namespace kemra::mpv_core {

// Sidecar: the reply's data or the IPC's failure text; in-process: never fails.
Result<Json> read_engine_property(shell::AppHandle& app, std::string_view name);

// Physical pixels of the main window's client area; width and height both 0
// mean the whole client area.
Result<void> apply_mpv_geometry(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// One property on the given engine; a name or value the option filter
// refuses fails with its text and reaches neither engine.
Result<void> set_engine_property(shell::AppHandle& app, PlayerEngine engine, std::string_view name, const Json& value);

// Sets the picture quality profile as properties on the running player before
// a load; failed sets are ignored and the rest still set.
void apply_quality_profile(shell::AppHandle& app, PlayerEngine engine);

}
