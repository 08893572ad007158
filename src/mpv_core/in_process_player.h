#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

// The in-process engine: one libmpv player inside the application process,
// drawing beneath the page in the main window. Every operation finds
// MpvCoreState through the app handle.
namespace kemra::mpv_core {

class MpvHandle;

inline constexpr std::string_view PLAYER_TITLE = "KEMRA_MPV_MAIN";

// Quits any current player, then creates, configures and initialises a new
// one with the option list, starts its two tasks and reports "mpv-ready" true.
Result<void> init_libmpv(shell::AppHandle& app, const std::vector<std::string>& options);
// Gives a player that waits for its first video the picture's surface in the
// main window, else lets it open a window of its own. Nothing to do for any
// other player.
Result<void> prepare_video_surface(shell::AppHandle& app);
// Stops the current player (also when none runs: "mpv-ready" false is sent
// either way) and waits for its tasks.
void quit_libmpv(shell::AppHandle& app);

// The current player for one call, or empty.
std::shared_ptr<MpvHandle> current_player(shell::AppHandle& app);

// Never fails: null when no player runs or nothing could be read.
Json libmpv_get_property(shell::AppHandle& app, std::string_view name);
Json libmpv_get_track_list(shell::AppHandle& app);
Result<void> libmpv_set_property(shell::AppHandle& app, std::string_view name, const Json& value);
Result<void> libmpv_set_pause(shell::AppHandle& app);
// Places the video in the main window; width and height both 0 fill it.
Result<void> libmpv_fit_window(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// The options a player is created with, in the order they are set: the fixed
// ones, the list's entries, then the ones the list may not change.
struct PlayerOption {
    std::string name;
    std::string value;

    bool operator==(const PlayerOption&) const = default;
};
std::vector<PlayerOption> libmpv_options(const std::vector<std::string>& options, bool has_video_surface);

}
