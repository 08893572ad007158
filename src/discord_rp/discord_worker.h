#pragma once

#include "core/result.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::discord_rp {

// Starts the presence worker, which runs for the life of the process. An error
// means its thread could not be created.
Result<void> start_discord_worker(shell::AppHandle& app);

// Turns the presence off and drops any pending activity.
void clear_discord_presence(shell::AppHandle& app);

}
