/*
 * Binds command names to handlers that drive the pop-out mpv and the picture-in-picture lock. A
 * pop-out handler first looks up the shared PopoutMpvState, then reads and checks its arguments,
 * and acts last, so a malformed request leaves the player as it was. Commands that come down to
 * one mpv line are built by sender; opening, loading, closing and stacking have functions of their
 * own, because they do more or answer differently when no pop-out runs. A failing step ends the
 * handler through KEMRA_TRY with that step's error.
 */
#include "mpv_popout/commands.h"

#include "mpv_core/arg_filter.h"
#include "mpv_popout/pip_aspect_lock.h"
#include "mpv_popout/popout.h"
#include "mpv_popout/popout_args.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/window_control.h"

#include "core/log.h"
#include "core/redact.h"

namespace kemra::mpv_popout {

namespace {

using shell::CommandContext;

Result<std::shared_ptr<PopoutMpvState>> popout_state(CommandContext& ctx)
{
    return ctx.state<PopoutMpvState>("state");
}

// A command that only queues one line; without a pop-out nothing is sent.
template <typename Arguments>
shell::Handler sender(std::string_view name, Arguments arguments)
{
    // The name is copied into a std::string because the handler outlives this call, which the text
    // behind a string_view need not do.
    return [name = std::string(name), arguments](CommandContext& ctx) -> Result<Json> {
        auto state = KEMRA_TRY(popout_state(ctx));
        std::vector<Json> values = KEMRA_TRY(arguments(ctx));
        // NotRunning counts as success here: a pause or seek with no pop-out open answers null. A
        // full queue is reported, since that command was not taken.
        if (send_popout_command(*state, name, values) == PopoutSend::NotAnswering)
            return Error { std::string(POPOUT_NOT_ANSWERING) };
        return Json {};
    };
}

Result<std::vector<Json>> no_arguments(CommandContext&)
{
    return std::vector<Json> {};
}

Result<Json> open_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(popout_state(ctx));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    auto on_top = KEMRA_TRY(ctx.args().required<bool>("alwaysOnTop"));
    auto params = KEMRA_TRY(ctx.args().required<std::string>("customParams"));
    KEMRA_TRY(open_popout(ctx.app(), *state, url, on_top, params));
    return Json {};
}

Result<Json> load_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(popout_state(ctx));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    KEMRA_TRY(check_popout_url(url));
    // Unlike the handlers built by sender, a load without a pop-out is an error, so the caller
    // learns that the stream is playing nowhere.
    switch (send_popout_command(*state, "loadfile", { url })) {
    case PopoutSend::Sent:
        return Json {};
    case PopoutSend::NotAnswering:
        return Error { std::string(POPOUT_NOT_ANSWERING) };
    case PopoutSend::NotRunning:
        break;
    }
    return Error { std::string(POPOUT_NOT_RUNNING) };
}

Result<Json> close_command(CommandContext& ctx)
{
    auto state = KEMRA_TRY(popout_state(ctx));
    terminate_popout(ctx.app(), *state);
    return Json {};
}

Result<Json> always_on_top(CommandContext& ctx)
{
    auto state = KEMRA_TRY(popout_state(ctx));
    auto on_top = KEMRA_TRY(ctx.args().required<bool>("onTop"));
    KEMRA_TRY(set_popout_always_on_top(*state, on_top));
    return Json {};
}

Result<Json> params_debug(CommandContext& ctx)
{
    // The report does not use the state, but a failed lookup still ends the command here.
    KEMRA_TRY(popout_state(ctx));
    auto& app = ctx.app();
    auto report = popout_params_debug(
        settings::read_setting(app, "popoutMpvParamsEnabled"), settings::read_setting(app, "popoutMpvParams"));
    log::logger("kemra::mpv_popout")->debug("[Popout Debug] Params debug: {}", redact_text(report.dump()));
    return report;
}

Result<Json> is_running(CommandContext& ctx)
{
    auto state = KEMRA_TRY(popout_state(ctx));
    return Json(popout_running(*state));
}

Result<Json> pip_aspect_lock(CommandContext& ctx)
{
    auto ratio = KEMRA_TRY(ctx.args().optional<double>("ratio"));
    // The window comes from the context's label, not from an argument, so a request can lock just
    // the window it is tied to.
    auto window = ctx.app().window(ctx.window_label());
    if (!window)
        return Error::format("window not found: {}", ctx.window_label());
    KEMRA_TRY(set_pip_aspect_lock(*window, ratio));
    return Json {};
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "popout_open", open_command },
        { "popout_load", load_command },
        { "popout_stop", sender("stop", no_arguments) },
        { "popout_close", close_command },
        { "popout_set_property", sender("set_property", [](CommandContext& ctx) -> Result<std::vector<Json>> {
             auto property = KEMRA_TRY(ctx.args().required<std::string>("property"));
             auto value = KEMRA_TRY(ctx.args().required<Json>("value"));
             // Checked before sender queues anything, so a refused property or value never reaches
             // mpv.
             KEMRA_TRY(mpv_core::check_player_property(property, value));
             return std::vector<Json> { property, value };
         }) },
        { "popout_set_always_on_top", always_on_top },
        { "popout_toggle_pause", sender("cycle", [](CommandContext&) -> Result<std::vector<Json>> {
             // With cycle mpv flips its own flag, so no pause state is kept here that could drift
             // from the player's.
             return std::vector<Json> { "pause" };
         }) },
        { "popout_toggle_fullscreen", sender("cycle", [](CommandContext&) -> Result<std::vector<Json>> {
             return std::vector<Json> { "fullscreen" };
         }) },
        { "popout_seek", sender("seek", [](CommandContext& ctx) -> Result<std::vector<Json>> {
             // A double, so mpv reads 90 as 90.0 like any other position.
             auto seconds = KEMRA_TRY(ctx.args().required<double>("seconds"));
             // The word absolute makes the number a position from the start instead of an offset
             // from the current one: 90 is sent as ["seek",90.0,"absolute"].
             return std::vector<Json> { seconds, "absolute" };
         }) },
        { "popout_get_params_debug", params_debug },
        { "popout_is_running", is_running },
        { "set_pip_aspect_lock", pip_aspect_lock },
    };
}

}
