/*
 * Writes the page's log messages to the application's log, under a logger of their own.
 */
#include "core/log.h"
#include "shell/services/service_registration.h"

namespace kemra::shell {

void register_log_service(Dispatcher& dispatcher)
{
    add_service(dispatcher, "plugin:log|log", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
        auto level_name = KEMRA_TRY(ctx.args().required<std::string>("level"));
        auto message = KEMRA_TRY(ctx.args().required<std::string>("message"));
        auto level = spdlog::level::from_str(level_name == "warning" ? "warn" : level_name);
        // spdlog answers `off` for a name it doesn't know, so `off` itself is refused too.
        if (level == spdlog::level::off)
            return Error::format("Unknown log level `{}`", level_name);
        static const auto page_logger = log::logger("webview");
        // Passed as an argument, so braces in the message aren't read as placeholders.
        page_logger->log(level, "{}", message);
        return Json {};
    });
}

}
