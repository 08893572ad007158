/*
 * Binds two diagnostic commands: one returns the database probe's report as Json, the other
 * succeeds only if the DVR state can be fetched.
 */
#include "diagnostics/commands.h"

#include "core/log.h"
#include "diagnostics/db_health.h"
#include "dvr/dvr_state.h"

namespace kemra::diagnostics {

std::vector<shell::CommandBinding> commands()
{
    // Copies of the handler share this one probe, so overlapping calls join a running check.
    auto probe = std::make_shared<DbHealthProbe>();
    return {
        { "db_health",
            [probe](shell::CommandContext& ctx) -> Result<Json> { return Json(probe->check(ctx.app().paths().data)); } },
        { "health_check",
            [](shell::CommandContext& ctx) -> Result<Json> {
                KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
                log::logger("kemra::diagnostics")->debug("[health_check] DVR state is active");
                return true;
            } },
    };
}

}
