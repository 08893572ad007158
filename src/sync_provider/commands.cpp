#include "sync_provider/commands.h"

#include "dvr/dvr_state.h"
#include "sync_provider/sync.h"

namespace kemra::sync_provider {

namespace {

Result<Json> sync_m3u_source(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    M3uSyncRequest request;
    request.source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    request.url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    request.user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
    return Json(KEMRA_TRY(sync_m3u(*state->db, request)));
}

Result<Json> sync_xtream_source(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    XtreamSyncRequest request;
    request.source_id = KEMRA_TRY(ctx.args().required<std::string>("sourceId"));
    request.base_url = KEMRA_TRY(ctx.args().required<std::string>("baseUrl"));
    request.username = KEMRA_TRY(ctx.args().required<std::string>("username"));
    request.password = KEMRA_TRY(ctx.args().required<std::string>("password"));
    request.user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
    return Json(KEMRA_TRY(sync_xtream(*state->db, request)));
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "sync_m3u_source", sync_m3u_source },
        { "sync_xtream_source", sync_xtream_source },
    };
}

}
