#pragma once

#include "core/result.h"

#include <memory>
#include <string>
#include <vector>

namespace kemra::platform {
class ChildProcess;
}

namespace kemra::external_player {

// Starts the user's player directly (never through a shell) with `arguments`
// as separate arguments and `environment` as its whole environment. A bare
// program name is looked up in the absolute folders of that environment's
// PATH. Nothing is read from the player and nothing waits for it; it may
// outlive the program. Fails with "Failed to launch external player '<path>':
// <reason>".
Result<std::shared_ptr<platform::ChildProcess>> launch_player(
    const std::string& player_path, const std::vector<std::string>& arguments, std::vector<std::string> environment);

// The arguments that hand `url` to the player as what to play, never as an
// option: after "--" for the players known to end their options there (mpv,
// vlc and cvlc, mplayer, ffplay), by the program's file name. Any other
// player takes the URL alone, and one that begins with "-" is refused with
// the launch error.
Result<std::vector<std::string>> url_arguments(const std::string& player_path, const std::string& url);

// Ends the player with SIGKILL through its pidfd and waits until it is gone.
// A player that has already exited counts as killed.
Result<void> kill_player(platform::ChildProcess& player);

inline constexpr const char* LAUNCH_FAILED = "Failed to launch external player '{}': {}";

}
