/*
 * These commands start a media player as a child process, or end one. Each start command reads its
 * arguments from the context, settles the player's argument list and goes through launch_player
 * with the environment from the proxy settings. Only the reuse command records its player in
 * ExternalPlayerState, so kill_external_player reaches that player and none started by the other
 * two. Reuse and kill share the record under its mutex.
 */
#include "external_player/commands.h"

#include "core/log.h"
#include "core/redact.h"
#include "external_player/external_player_state.h"
#include "external_player/launch_player.h"
#include "platform/child_process.h"
#include "proxy/process_proxy.h"

#include <fmt/ranges.h>

namespace kemra::external_player {

namespace {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::external_player");
}

// Stream URLs carry the source's credentials; only their scheme and host are logged.
std::vector<std::string> shown_arguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> shown;
    for (const auto& argument : arguments)
        shown.push_back(url_scheme_and_host(argument));
    return shown;
}

// The player's handle is dropped on return and recorded nowhere, so a player started here cannot
// be ended by a later command.
Result<Json> start(shell::CommandContext& ctx, const std::string& path, const std::vector<std::string>& arguments)
{
    auto player = KEMRA_TRY(launch_player(path, arguments, proxy::stream_environment(ctx.app())));
    logger()->debug("[ExternalPlayer] Spawned PID: {}", player->pid());
    return Json(nullptr);
}

Result<Json> spawn_external_player(shell::CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("playerPath"));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    logger()->debug("[ExternalPlayer] Spawning: {} with URL: {}", path, url_scheme_and_host(url));
    return start(ctx, path, KEMRA_TRY(url_arguments(path, url)));
}

Result<Json> spawn_external_player_with_args(shell::CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("playerPath"));
    auto arguments = KEMRA_TRY(ctx.args().required<std::vector<std::string>>("args"));
    logger()->debug("[ExternalPlayer] Spawning: {} with args: {}", path, shown_arguments(arguments));
    return start(ctx, path, arguments);
}

// The caller must hold state.mutex. The record is emptied before the kill, so afterwards nothing
// is recorded even if the kill failed; a failure is logged and not returned, and a reuse start
// goes on regardless.
void end_recorded(ExternalPlayerState& state)
{
    auto player = std::move(state.reused);
    if (!player)
        return;
    logger()->debug("[ExternalPlayer] Killing previous instance PID: {}", player->pid());
    if (auto killed = kill_player(*player); !killed) {
        logger()->warn("[ExternalPlayer] Failed to kill PID {}: {}", player->pid(), killed.error().message);
        return;
    }
    logger()->debug("[ExternalPlayer] Killed PID: {}", player->pid());
}

Result<Json> spawn_external_player_reuse(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<ExternalPlayerState>("state"));
    auto path = KEMRA_TRY(ctx.args().required<std::string>("playerPath"));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    logger()->debug("[ExternalPlayer] Spawning (reuse): {} with URL: {}", path, url_scheme_and_host(url));
    // Built before the lock and the kill, so a URL that url_arguments refuses leaves the running
    // player alone.
    auto arguments = KEMRA_TRY(url_arguments(path, url));
    std::lock_guard lock(state->mutex);
    end_recorded(*state);
    // The old player has been dealt with by now. If this launch fails, the error is returned and
    // the record stays empty.
    state->reused = KEMRA_TRY(launch_player(path, arguments, proxy::stream_environment(ctx.app())));
    logger()->debug("[ExternalPlayer] Spawned PID: {}", state->reused->pid());
    return Json(nullptr);
}

Result<Json> kill_external_player(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<ExternalPlayerState>("state"));
    // Waits for a reuse start under way, then ends the player it recorded. With nothing recorded
    // the command still succeeds.
    std::lock_guard lock(state->mutex);
    end_recorded(*state);
    return Json(nullptr);
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "kill_external_player", kill_external_player },
        { "spawn_external_player", spawn_external_player },
        { "spawn_external_player_reuse", spawn_external_player_reuse },
        { "spawn_external_player_with_args", spawn_external_player_with_args },
    };
}

}
