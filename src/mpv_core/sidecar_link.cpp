/*
 * Passes player commands on to the external player's functions. Each call looks up the MpvState
 * anew in the application and keeps nothing here between calls.
 */
#include "mpv_core/sidecar_link.h"

#include "mpv_core/in_process_player.h"
#include "mpv_core/player_log.h"
#include "mpv_windows/ipc_channel.h"
#include "mpv_windows/sidecar_process.h"
#include "shell/app_handle.h"

namespace kemra::mpv_core::sidecar {

namespace {

// A missing state answers with the same text as a missing connection, so request callers meet one
// error for both. The returned pointer keeps the state alive during the request.
Result<std::shared_ptr<mpv_windows::MpvState>> sidecar_state(shell::AppHandle& app)
{
    auto state = app.state<mpv_windows::MpvState>();
    if (!state)
        return Error { std::string(IPC_NOT_CONNECTED) };
    return state;
}

}

Result<Json> ipc_request(shell::AppHandle& app, std::string_view command, const std::vector<Json>& arguments)
{
    auto state = KEMRA_TRY(sidecar_state(app));
    return mpv_windows::sidecar_ipc_request(*state, command, arguments);
}

Result<void> set_property(shell::AppHandle& app, std::string_view name, const Json& value)
{
    auto state = KEMRA_TRY(sidecar_state(app));
    return mpv_windows::sidecar_set_property(*state, name, value);
}

Result<void> set_geometry(
    shell::AppHandle& app, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height)
{
    auto state = KEMRA_TRY(sidecar_state(app));
    return mpv_windows::sidecar_set_geometry(app, *state, x, y, width, height);
}

Result<void> start(shell::AppHandle& app, const std::vector<std::string>& options)
{
    auto state = app.state<mpv_windows::MpvState>();
    // Tested before the in-process player is quit, so this failure leaves that player running.
    if (!state)
        return Error { "the sidecar state is not managed" };
    // The in-process player has to go first, or both engines could play at once.
    if (current_player(app))
        quit_libmpv(app);
    return mpv_windows::init_sidecar(app, *state, options, mpv_log_path(app));
}

void kill(shell::AppHandle& app)
{
    if (auto state = app.state<mpv_windows::MpvState>())
        mpv_windows::kill_sidecar_mpv(app, *state);
}

bool running(shell::AppHandle& app)
{
    auto state = app.state<mpv_windows::MpvState>();
    // Judged by the monitor task alone; true says nothing about whether the IPC connection
    // answers.
    return state && state->monitor_task.get() != nullptr;
}

}
