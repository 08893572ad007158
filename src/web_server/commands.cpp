/*
 * Binds the page's command names to functions that fetch the managed RemoteServer and call it.
 * KEMRA_TRY returns the error at once when the state or an argument cannot be had, so the server
 * is not called in that case.
 */
#include "web_server/commands.h"

#include "web_server/remote_server.h"

namespace kemra::web_server {

namespace {

Result<Json> web_serve_start(shell::CommandContext& ctx)
{
    auto server = KEMRA_TRY(ctx.state<RemoteServer>("state"));
    auto port = KEMRA_TRY(ctx.args().optional<std::uint16_t>("port"));
    return to_json(KEMRA_TRY(server->start(port)));
}

Result<Json> web_serve_stop(shell::CommandContext& ctx)
{
    auto server = KEMRA_TRY(ctx.state<RemoteServer>("state"));
    (void)server->stop();
    // Whatever stop() returned is dropped, so the page gets the same answer either way.
    return Json {};
}

Result<Json> web_serve_status(shell::CommandContext& ctx)
{
    auto server = KEMRA_TRY(ctx.state<RemoteServer>("state"));
    return to_json(server->status());
}

Result<Json> remote_ws_broadcast(shell::CommandContext& ctx)
{
    auto server = KEMRA_TRY(ctx.state<RemoteServer>("state"));
    server->broadcast(KEMRA_TRY(ctx.args().required<std::string>("payload")));
    return Json {};
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "web_serve_start", web_serve_start },
        { "web_serve_stop", web_serve_stop },
        { "web_serve_status", web_serve_status },
        { "remote_ws_broadcast", remote_ws_broadcast },
    };
}

}
