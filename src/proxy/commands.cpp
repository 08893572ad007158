#include "proxy/commands.h"

#include "core/log.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/sidecar_link.h"
#include "proxy/apply_proxy_settings.h"
#include "proxy/connection_test.h"
#include "proxy/proxy_settings.h"
#include "settings/read_setting.h"

namespace kemra::proxy {

namespace {

// The running in-process player was built with the old proxy; it goes, and
// the next play builds one under the new settings.
Result<Json> update_proxy_settings(shell::CommandContext& ctx)
{
    log::logger("kemra::proxy")->info("[Proxy] update_proxy_settings command received");
    reload_proxy_settings(ctx.app());
    mpv_core::quit_libmpv(ctx.app());
    // Both engines start again on their next use, with the new proxy.
    mpv_core::sidecar::kill(ctx.app());
    return Json(nullptr);
}

Result<Json> test_proxy_connection(shell::CommandContext& ctx)
{
    log::logger("kemra::proxy")->info("[Proxy] test_proxy_connection command received");
    // The settings as stored, whatever the running transfers use.
    auto route = read_proxy_route(ctx.app());
    auto echo = echo_service(endpoints_or_built_in(ctx.app().state<Endpoints>()));
    return Json(KEMRA_TRY(test_connection(route, echo)));
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "test_proxy_connection", test_proxy_connection },
        { "update_proxy_settings", update_proxy_settings },
    };
}

}
