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

// Ends the player with SIGKILL through its pidfd and waits until it is gone.
// A player that has already exited counts as killed.
Result<void> kill_player(platform::ChildProcess& player);

inline constexpr const char* LAUNCH_FAILED = "Failed to launch external player '{}': {}";

}
