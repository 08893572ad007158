/*
 * Answers two player commands, reading the log and switching its verbosity, for whichever engine
 * the setting selects at that moment. Reading gathers raw lines from the sidecar's log file or
 * from the state's in-process buffer, then passes either through the same line selection.
 * Switching goes to the sidecar over IPC or straight to the running player.
 */
#include "mpv_core/command_support.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/log_lines.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/player_log.h"
#include "mpv_core/sidecar_link.h"

#include <fmt/format.h>

namespace kemra::mpv_core {

namespace {

using shell::CommandContext;

Result<Json> get_log(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<MpvCoreState>("state"));
    auto tail = KEMRA_TRY(ctx.args().optional<std::size_t>("tail")).value_or(DEFAULT_LOG_TAIL);
    std::vector<std::string> lines;
    std::string path;
    if (is_sidecar_engine(ctx.app())) {
        auto file = mpv_log_path(ctx.app());
        path = file.string();
        // Changes only the path in the answer, so C:\logs\a.txt is reported as C:/logs/a.txt; the
        // file itself is read by its unchanged path.
        std::replace(path.begin(), path.end(), '\\', '/');
        lines = read_log_lines(file);
    } else {
        lines = state->log_lines()->copy();
        path = IN_PROCESS_LOG_PATH;
    }
    return Json {
        { "log", fmt::format("{}", fmt::join(select_subtitle_lines(lines, tail), "\n")) },
        { "path", path },
        { "filtered", true },
    };
}

Result<Json> set_verbose_logging(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    bool enabled = KEMRA_TRY(ctx.args().required<bool>("enabled"));
    auto& app = ctx.app();
    if (is_sidecar_engine(app)) {
        KEMRA_TRY(sidecar::ipc_request(app, "set_property", { "msg-level", enabled ? "all=v" : "all=warn" }));
        return Json {};
    }
    // With no player running the command still succeeds, and the level is not kept here for the
    // next one.
    if (auto player = current_player(app))
        player->request_log_messages(enabled ? "v" : "warn");
    return Json {};
}

}

void add_log_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "mpv_get_log", get_log });
    out.push_back({ "mpv_set_verbose_logging", set_verbose_logging });
}

}
