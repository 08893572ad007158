#include "discord_rp/discord_worker.h"

#include "discord_rp/discord_state.h"
#include "shell/app_handle.h"

namespace kemra::discord_rp {

Result<void> start_discord_worker(shell::AppHandle&)
{
    // Not built yet: no presence is published, so there is nothing to run.
    return {};
}

void clear_discord_presence(shell::AppHandle& app)
{
    auto state = app.state<DiscordState>();
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->enabled = false;
}

}
