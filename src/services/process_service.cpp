#include "services/relaunch.h"
#include "services/service_ops.h"
#include "services/service_set.h"
#include "shell/app_handle.h"

namespace kemra::services {

void register_process_service(shell::Dispatcher& dispatcher)
{
    add_op(dispatcher, "plugin:process|exit", shell::RunMode::Sync, [](shell::CommandContext& ctx) -> Result<Json> {
        auto code = KEMRA_TRY(ctx.args().optional<std::int32_t>("code")).value_or(0);
        cancel_relaunch();
        ctx.app().exit(code);
        return Json {};
    });
    add_op(dispatcher, "plugin:process|restart", shell::RunMode::Sync, [](shell::CommandContext& ctx) -> Result<Json> {
        // The restart happens after the orderly exit; an exit the quit guard
        // refuses calls cancel_relaunch().
        request_relaunch();
        ctx.app().exit(0);
        return Json {};
    });
}

}
