/*
 * Turns three bridge commands into changes of the shared DiscordState: each reads what it needs,
 * writes the record or the switch under the mutex, then raises the generation counter. Nothing
 * here talks to Discord; the worker thread polls the state and picks the change up on a later
 * pass.
 */
#include "discord_rp/commands.h"

#include "core/endpoints.h"
#include "discord_rp/discord_state.h"
#include "discord_rp/presence.h"
#include "shell/app_handle.h"

#include <mutex>

namespace kemra::discord_rp {

namespace {

using shell::CommandContext;

// The counter moves after the record is stored and the lock is released;
// the worker may see the new record first and then send it once more.
Result<Json> set_enabled(CommandContext& ctx)
{
    auto on = KEMRA_TRY(ctx.args().required<bool>("on"));
    auto state = KEMRA_TRY(ctx.state<DiscordState>("state"));
    {
        std::lock_guard lock(state->mutex);
        state->enabled = on;
        // A record stored before the switch went off does not come back when it is turned on;
        // turning on keeps whatever was stored meanwhile.
        if (!on)
            state->presence = StoredPresence {};
    }
    state->generation.fetch_add(1);
    return Json {};
}

Result<Json> clear(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<DiscordState>("state"));
    {
        std::lock_guard lock(state->mutex);
        state->presence = StoredPresence {};
    }
    state->generation.fetch_add(1);
    return Json {};
}

Result<Json> set_presence(CommandContext& ctx)
{
    auto input = KEMRA_TRY(ctx.args().required<PresenceInput>("p"));
    auto state = KEMRA_TRY(ctx.state<DiscordState>("state"));
    const auto& images = endpoints_or_built_in(ctx.app().state<Endpoints>()).url(Endpoint::TmdbImages);
    // Built before the lock is taken, so the worker waits for no more than a move.
    auto stored = normalise_presence(input, images);
    {
        std::lock_guard lock(state->mutex);
        state->presence = std::move(stored);
    }
    state->generation.fetch_add(1);
    return Json {};
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "discord_set_enabled", set_enabled },
        { "discord_clear", clear },
        { "discord_set_presence", set_presence },
    };
}

}
