/*
 * Gathers the command groups into one table and offers their handlers two shared steps: a check
 * that the player state exists, and a dispatch to the sidecar or the in-process player.
 */
#include "mpv_core/commands.h"

#include "mpv_core/command_support.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/sidecar_link.h"

#include <fmt/format.h>

namespace kemra::mpv_core {

Result<void> require_player_state(shell::CommandContext& ctx)
{
    KEMRA_TRY(ctx.state<MpvCoreState>("state"));
    return {};
}

Result<Json> run_on_engine(shell::CommandContext& ctx, std::string_view ipc_command, std::vector<Json> ipc_arguments,
    const InProcessAction& in_process, std::string_view failure)
{
    auto& app = ctx.app();
    if (is_sidecar_engine(app)) {
        KEMRA_TRY(sidecar::ipc_request(app, ipc_command, ipc_arguments));
        return Json {};
    }
    // This share keeps the player alive through the action, even if the state lets go of it
    // meanwhile.
    auto player = current_player(app);
    if (!player)
        return Json {};
    // With an empty failure text, an error from the action is dropped and the command still
    // succeeds.
    if (auto done = in_process(*player); !done && !failure.empty())
        return Error::format("{}: {}", failure, done.error().message);
    return Json {};
}

std::vector<shell::CommandBinding> commands()
{
    std::vector<shell::CommandBinding> out;
    add_load_commands(out);
    add_playback_commands(out);
    add_property_commands(out);
    add_diagnostic_commands(out);
    add_subtitle_commands(out);
    add_log_commands(out);
    return out;
}

}
