#pragma once

#include "core/json.h"
#include "core/result.h"
#include "mpv_windows/mpv_state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_windows {

inline constexpr std::string_view MPV_NOT_FOUND = "Failed to create sidecar: mpv not found";

// A user option names the yt-dlp path itself, so none is added and no retry
// without it is made.
bool has_ytdl_path_arg(const std::vector<std::string>& options);

// Drops, with a warning, the options the engine sets itself and that would
// break it: the window it draws into and the idle mode that keeps it alive.
std::vector<std::string> drop_engine_options(const std::vector<std::string>& options);

struct SpawnPlan {
    std::filesystem::path socket;
    std::optional<std::uint64_t> window; // --wid; none draws nowhere
    std::filesystem::path log_file;
    std::vector<std::string> extra;
    std::optional<std::string> ytdlp; // the hook option's path, when it is added
};

// mpv's whole argument list after the program, in its fixed order.
std::vector<std::string> sidecar_arguments(const SpawnPlan& plan);

// The first start, or a reconnect to an mpv that still runs (the new options
// then take no effect); a dead one is cleared and replaced.
Result<void> init_sidecar(shell::AppHandle& app, MpvState& state, const std::vector<std::string>& options,
    const std::filesystem::path& log_file);

Result<void> spawn_sidecar_mpv(shell::AppHandle& app, MpvState& state, const std::vector<std::string>& options,
    const std::filesystem::path& log_file, bool ytdl_hook);

Result<void> sidecar_set_property(MpvState& state, std::string_view name, const Json& value);

// Physical pixels of the main window's client area; width and height both 0
// fill the whole area.
Result<void> sidecar_set_geometry(
    shell::AppHandle& app, MpvState& state, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// Stops the process and forgets it; with nothing running it changes nothing.
void kill_sidecar_mpv(shell::AppHandle& app, MpvState& state);
// The same, logged, and a spawn under way is no longer marked.
void reset_sidecar_state(shell::AppHandle& app, MpvState& state);

// The started process has not exited (a zombie counts as exited).
bool process_is_alive(const MpvState& state);

}
