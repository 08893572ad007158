/*
 * Answers two debugging commands: one reads cache properties from the engine in use, the other
 * compares the launch arguments before and after filtering. Both return their report to the caller
 * and also log it at debug level.
 */
#include "mpv_core/arg_filter.h"
#include "mpv_core/command_support.h"
#include "mpv_core/engine_routing.h"
#include "mpv_core/launch_args.h"
#include "core/redact.h"

#include "core/log.h"

namespace kemra::mpv_core {

namespace {

using shell::CommandContext;

constexpr const char* CACHE_PROPERTIES[] = { "demuxer-max-back-bytes", "demuxer-max-bytes", "cache",
    "demuxer-cache-state" };

Result<Json> cache_debug(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    Json report = Json::object();
    for (const char* name : CACHE_PROPERTIES) {
        auto value = read_engine_property(ctx.app(), name);
        // A failed read is reported as null, so one unreadable property neither ends the command
        // nor leaves its key out.
        report[name] = value ? value.release_value() : Json(nullptr);
    }
    if (auto logger = log::logger("kemra::mpv_core"); logger->should_log(spdlog::level::debug))
        logger->debug("[MPV Debug] Cache settings: {}", report.dump());
    return report;
}

Result<Json> params_debug(CommandContext& ctx)
{
    auto raw = build_mpv_launch_args(ctx.app());
    // Each call logs the filter's warnings again for whatever it drops.
    auto sanitized = sanitize_mpv_args(raw);
    // Filtering only removes entries: 12 raw and 10 kept give a dropped_count of 2.
    Json report {
        { "dropped_count", raw.size() > sanitized.size() ? raw.size() - sanitized.size() : 0 },
        { "raw_loaded", format_params_debug(raw) },
        { "sanitized", format_params_debug(sanitized) },
    };
    if (auto logger = log::logger("kemra::mpv_core"); logger->should_log(spdlog::level::debug))
        logger->debug("[MPV Debug] Params debug: {}", redact_text(report.dump()));
    return report;
}

}

void add_diagnostic_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "mpv_get_cache_debug", cache_debug });
    out.push_back({ "mpv_get_params_debug", params_debug });
}

}
