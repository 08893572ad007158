/*
 * Turns playback commands into engine calls and registers each under its name. Handlers first
 * require the player state and then read their arguments, so a bad argument fails before either
 * engine is touched. Most then hand run_on_engine both forms of the action, an IPC command with
 * JSON arguments and a callable for the in-process player, plus the phrase for an error. Play and
 * the track list branch on the engine themselves. Fixed actions come from a table; the rest have
 * handlers of their own.
 */
#include "mpv_core/command_support.h"
#include "mpv_core/decimal_text.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/sidecar_link.h"

#include <fmt/format.h>

namespace kemra::mpv_core {

namespace {

using shell::CommandContext;

// Property writes and commands without arguments: one table row each.
struct SimpleCommand {
    const char* name;
    const char* ipc_command;
    std::vector<Json> ipc_arguments;
    InProcessAction in_process;
    const char* failure; // empty: the outcome is ignored
};

// Both forms in a row must ask for the same thing: cycling audio is the command cycle with one
// argument over IPC, and one list of two words in-process.
std::vector<SimpleCommand> simple_commands()
{
    return {
        { "mpv_pause", "set_property", { "pause", true }, [](const MpvHandle& p) { return p.set_flag("pause", true); },
            "set pause error" },
        { "mpv_resume", "set_property", { "pause", false },
            [](const MpvHandle& p) { return p.set_flag("pause", false); }, "set pause error" },
        { "mpv_stop", "stop", {}, [](const MpvHandle& p) { return p.command({ "stop" }); }, "stop error" },
        { "mpv_cycle_audio", "cycle", { "audio" }, [](const MpvHandle& p) { return p.command({ "cycle", "audio" }); },
            "cycle audio error" },
        { "mpv_cycle_sub", "cycle", { "sub" }, [](const MpvHandle& p) { return p.command({ "cycle", "sub" }); },
            "cycle sub error" },
        { "mpv_toggle_mute", "cycle", { "mute" }, [](const MpvHandle& p) { return p.command({ "cycle", "mute" }); },
            "toggle mute error" },
        { "mpv_toggle_stats", "script-binding", { "stats/display-stats-toggle" },
            [](const MpvHandle& p) { return p.command({ "script-binding", "stats/display-stats-toggle" }); }, "" },
    };
}

// Track choice by id; 0 switches that kind of track off.
shell::Handler track_setter(const char* property)
{
    // Captures the bare pointer, so the property name must live as long as the handler; string
    // literals do.
    return [property](CommandContext& ctx) -> Result<Json> {
        KEMRA_TRY(require_player_state(ctx));
        auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("id"));
        // Id 2 for aid is sent as the number 2; id 0 is sent as the text no, mpv's value for no
        // track. The in-process form below makes the same choice.
        Json value = id == 0 ? Json("no") : Json(id);
        return run_on_engine(ctx, "set_property", { property, value },
            [property, id](const MpvHandle& p) {
                return id == 0 ? p.set_text(property, "no") : p.set_int64(property, id);
            },
            fmt::format("set {} error", property));
    };
}

Result<Json> play(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto& app = ctx.app();
    if (is_sidecar_engine(app)) {
        KEMRA_TRY(sidecar::set_property(app, "pause", false));
        return Json {};
    }
    KEMRA_TRY(libmpv_set_pause(app));
    return Json {};
}

Result<Json> set_volume(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto volume = KEMRA_TRY(ctx.args().required<double>("volume"));
    return run_on_engine(ctx, "set_property", { "volume", volume },
        [volume](const MpvHandle& p) { return p.set_double("volume", volume); }, "set volume error");
}

Result<Json> seek(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto seconds = KEMRA_TRY(ctx.args().required<double>("seconds"));
    // Absolute means a position from the start: 90 goes to 1:30 wherever playback is. The sidecar
    // gets the number as JSON, while a libmpv command takes only text, hence plain_decimal.
    return run_on_engine(ctx, "seek", { seconds, "absolute" },
        [seconds](const MpvHandle& p) { return p.command({ "seek", plain_decimal(seconds), "absolute" }); },
        "seek error");
}

Result<Json> track_list(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto& app = ctx.app();
    if (is_sidecar_engine(app))
        return sidecar::ipc_request(app, "get_property", { "track-list" });
    return libmpv_get_track_list(app);
}

}

void add_playback_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "mpv_play", play });
    // The table is a temporary that ends with this loop, so each handler copies its row; a
    // reference would dangle by the time the command runs.
    for (auto& row : simple_commands()) {
        out.push_back({ row.name, [row](CommandContext& ctx) -> Result<Json> {
                           KEMRA_TRY(require_player_state(ctx));
                           return run_on_engine(ctx, row.ipc_command, row.ipc_arguments, row.in_process, row.failure);
                       } });
    }
    out.push_back({ "mpv_set_volume", set_volume });
    out.push_back({ "mpv_seek", seek });
    out.push_back({ "mpv_get_track_list", track_list });
    out.push_back({ "mpv_set_audio", track_setter("aid") });
    out.push_back({ "mpv_set_subtitle", track_setter("sid") });
}

}
