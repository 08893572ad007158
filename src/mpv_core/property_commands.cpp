/*
 * Answers the page's commands for player properties, window geometry and stopping the player. Each
 * handler first requires the player state, then reads its arguments and hands the work to the
 * engine functions; the first failing step ends the command with its error. The handlers keep no
 * state of their own, and add_property_commands binds them to their command names.
 */
#include "mpv_core/arg_filter.h"
#include "mpv_core/command_support.h"
#include "mpv_core/engine_routing.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/sidecar_link.h"

#include "shell/app_handle.h"

#include <map>
#include <utility>

namespace kemra::mpv_core {

namespace {

using shell::CommandContext;

Result<Json> set_property(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto name = KEMRA_TRY(ctx.args().required<std::string>("name"));
    auto value = KEMRA_TRY(ctx.args().required<Json>("value"));
    KEMRA_TRY(set_engine_property(ctx.app(), choose_engine(ctx.app()), name, value));
    return Json {};
}

// Sidecar: in array order. In-process: one write per name, the later value
// winning; the order among names is not part of the contract.
Result<Json> set_properties(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    using Pairs = std::vector<std::pair<std::string, Json>>;
    auto pairs = KEMRA_TRY(ctx.args().required<Pairs>("properties"));
    // A refused pair refuses the whole list before any of it reaches the player.
    for (const auto& [name, value] : pairs)
        KEMRA_TRY(check_player_property(name, value));
    auto& app = ctx.app();
    // Chosen once for the whole list, so all pairs go to the same engine.
    auto engine = choose_engine(app);
    if (engine == PlayerEngine::Sidecar) {
        // A failed write ends the loop, and the pairs written before it stay in effect.
        for (const auto& [name, value] : pairs)
            KEMRA_TRY(set_engine_property(app, engine, name, value));
        return Json {};
    }
    // For volume 50, pause true, volume 80 the map holds pause true and volume 80, so two writes
    // follow. The dropped volume 50 was still checked above and could have refused the list.
    std::map<std::string, Json> latest;
    for (auto& [name, value] : pairs)
        latest[name] = std::move(value);
    for (const auto& [name, value] : latest)
        KEMRA_TRY(set_engine_property(app, engine, name, value));
    return Json {};
}

Result<Json> get_property(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto name = KEMRA_TRY(ctx.args().required<std::string>("name"));
    return read_engine_property(ctx.app(), name);
}

Result<Json> sync_window(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto& app = ctx.app();
    // Checked before the engine, so a missing main window is an error for the sidecar as well,
    // although nothing is done for it afterwards.
    if (!app.main_window())
        return Error { "Main window not found" };
    if (is_sidecar_engine(app))
        return Json {};
    KEMRA_TRY(libmpv_fit_window(app, 0, 0, 0, 0));
    return Json {};
}

// The position is signed and may be negative, the size is unsigned. All four arguments are read
// before anything is applied, so a missing one leaves the geometry unchanged.
Result<Json> set_geometry(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto x = KEMRA_TRY(ctx.args().required<std::int32_t>("x"));
    auto y = KEMRA_TRY(ctx.args().required<std::int32_t>("y"));
    auto width = KEMRA_TRY(ctx.args().required<std::uint32_t>("width"));
    auto height = KEMRA_TRY(ctx.args().required<std::uint32_t>("height"));
    KEMRA_TRY(apply_mpv_geometry(ctx.app(), x, y, width, height));
    return Json {};
}

// Does not ask which engine is chosen: both are told to stop, so a player still running under the
// other engine ends too.
Result<Json> kill(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    quit_libmpv(ctx.app());
    sidecar::kill(ctx.app());
    return Json {};
}

}

// Appends to the caller's list and keeps what is already there. The page calls by these strings,
// so renaming one breaks its callers.
void add_property_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "mpv_set_property", set_property });
    out.push_back({ "mpv_set_properties", set_properties });
    out.push_back({ "mpv_get_property", get_property });
    out.push_back({ "mpv_sync_window", sync_window });
    out.push_back({ "mpv_set_geometry", set_geometry });
    out.push_back({ "mpv_kill", kill });
}

}
