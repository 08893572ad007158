/*
 * Connects command names to functions that build a sync request from a call's arguments and run it
 * on the database of the DVR state. Each function fetches the state first, then the arguments, and
 * the first failure ends the call before a sync starts. The Xtream commands share one argument
 * reader and differ only in the sync they run.
 */
#include "sync_provider/commands.h"

#include "dvr/dvr_state.h"
#include "sync_provider/sync.h"
#include "sync_provider/vod_sync.h"

namespace kemra::sync_provider {

namespace {

Result<Json> sync_m3u_source(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    M3uSyncRequest request;
    request.source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    request.url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    // The user agent may be absent; a missing source id or URL ends the command with an error.
    request.user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
    return Json(KEMRA_TRY(sync_m3u(*state->db, request)));
}

// The arguments of every Xtream sync command.
Result<XtreamSyncRequest> xtream_request(shell::CommandContext& ctx)
{
    // Arguments are read in this order, so when several are missing the error concerns the first
    // of them.
    XtreamSyncRequest request;
    request.source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    request.base_url = KEMRA_TRY(ctx.args().required<std::string>("baseUrl"));
    request.username = KEMRA_TRY(ctx.args().required<std::string>("username"));
    request.password = KEMRA_TRY(ctx.args().required<std::string>("password"));
    request.user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
    return request;
}

Result<Json> sync_xtream_source(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    // The inner try runs first: a bad argument returns from here before the sync is called, and
    // the outer one does the same for a failed sync.
    return Json(KEMRA_TRY(sync_xtream(*state->db, KEMRA_TRY(xtream_request(ctx)))));
}

Result<Json> sync_vod_movies_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    return Json(KEMRA_TRY(sync_xtream_vod_movies(*state->db, KEMRA_TRY(xtream_request(ctx)))));
}

Result<Json> sync_vod_series_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    return Json(KEMRA_TRY(sync_xtream_vod_series(*state->db, KEMRA_TRY(xtream_request(ctx)))));
}

}

std::vector<shell::CommandBinding> commands()
{
    // Callers use the quoted names, which need not match the function names, as the two VOD
    // entries show.
    return {
        { "sync_m3u_source", sync_m3u_source },
        { "sync_xtream_source", sync_xtream_source },
        { "sync_xtream_vod_movies", sync_vod_movies_command },
        { "sync_xtream_vod_series", sync_vod_series_command },
    };
}

}
