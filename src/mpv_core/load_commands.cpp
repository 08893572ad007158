/*
 * Carries out three page commands: starting a player, loading a stream address and switching
 * fullscreen. The first two ask choose_engine where to go and hand the work either to the sidecar
 * or to the in-process player. The fullscreen command works on the main window and uses
 * WindowGeometryMemory to carry the normal size and position from entering fullscreen to leaving
 * it.
 */
#include "mpv_core/arg_filter.h"
#include "mpv_core/command_support.h"
#include "mpv_core/engine_routing.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/launch_args.h"
#include "mpv_core/logger.h"
#include "mpv_core/mpv_handle.h"
#include "core/redact.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_core/stream_address.h"
#include "mpv_core/window_geometry_memory.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/task_runtime.h"
#include "shell/window_control.h"
#include "window_state/geometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace kemra::mpv_core {

namespace {

using namespace std::chrono_literals;
using shell::CommandContext;

// The stored settings form the base list and the page's arguments are merged into it. Sanitising
// comes after the merge, so entries from both sources pass through the same filter. Both log loops
// write redacted text.
Result<Json> init_mpv(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto page_args = KEMRA_TRY(ctx.args().required<std::vector<std::string>>("args"));
    auto& app = ctx.app();
    auto log = logger();
    log->debug("[MPV] init_mpv called with {} args", page_args.size());
    for (const auto& arg : page_args)
        log->debug("[MPV]   {}", redact_text(arg));
    auto list = build_mpv_launch_args(app);
    log->debug("[MPV] Merging {} frontend-provided args", page_args.size());
    list = sanitize_mpv_args(merge_page_args(std::move(list), page_args));
    log->debug("[MPV] Final params for MPV:");
    for (const auto& entry : list)
        log->debug("[MPV]   {}", redact_text(entry));
    auto engine = choose_engine(app);
    log->info("[MPV] init_mpv engine selected: {}", engine_name(engine));
    if (engine == PlayerEngine::Sidecar)
        KEMRA_TRY(sidecar::start(app, list));
    else
        KEMRA_TRY(init_libmpv(app, list));
    return Json {};
}

// The address is checked before an engine is chosen or a property is set, so a refused one leaves
// current playback as it was.
Result<Json> load(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    if (auto allowed = check_stream_address(url); !allowed)
        return Error::format("loadfile error: {}", allowed.error().message);
    auto& app = ctx.app();
    auto engine = choose_engine(app);
    logger()->info("[MPV] mpv_load engine selected: {}, url: {}", engine_name(engine), redact_url(url));
    // Done ahead of loading, so that the settings are in place when the new stream starts. The
    // audio delay goes back to 0, and a failure to set it does not stop the load.
    apply_quality_profile(app, engine);
    (void)set_engine_property(app, engine, "audio-delay", 0.0);

    if (engine == PlayerEngine::Sidecar) {
        KEMRA_TRY(sidecar::ipc_request(app, "loadfile", { url }));
        return Json {};
    }
    auto player = current_player(app);
    // Loading works without an earlier init_mpv. The list then comes from the stored settings
    // alone, with no page arguments.
    if (!player) {
        logger()->info("MPV not initialized on load_file, auto-initializing with stored settings...");
        KEMRA_TRY(init_libmpv(app, sanitize_mpv_args(build_mpv_launch_args(app))));
        // init_libmpv returns no player, so it is fetched again. The shared pointer keeps it alive
        // for the command below.
        player = current_player(app);
        if (!player)
            return Error { "Failed to auto-initialize MPV" };
    }
    // Has to come before loadfile, because a player that waits for its first video gets its
    // surface here.
    KEMRA_TRY(prepare_video_surface(app));
    // The address is one argument of the command, never part of a command text.
    if (auto loaded = player->command({ "loadfile", url }); !loaded)
        return Error::format("loadfile error: {}", loaded.error().message);
    return Json {};
}

// Remembers the normal geometry on the way into fullscreen when it is sound.
void remember_normal_geometry(shell::WindowControl& window, WindowGeometryMemory& memory)
{
    auto size = window.inner_size();
    auto position = window.outer_position();
    // An unreadable scale counts as 1.0, while an unreadable size or position ends the attempt and
    // leaves the earlier memory as it was.
    auto scale = window.scale_factor().value_or(1.0);
    if (!size || !position || scale <= 0)
        return;
    // The window reports logical sizes; the validity rule is on physical pixels.
    auto width = window_state::physical_length(size.value().width, scale);
    auto height = window_state::physical_length(size.value().height, scale);
    if (!window_state::size_valid(width, height) || !window_state::position_valid(position.value().x, position.value().y))
        return;
    // Lengths are turned back into logical ones, the unit in which the window reported them and in
    // which leave_fullscreen hands them to set_size.
    memory.set_last_normal_geometry({ window_state::logical_length(width, scale), window_state::logical_length(height, scale),
        position.value().x, position.value().y });
}

Result<void> enter_fullscreen(shell::WindowControl& window, WindowGeometryMemory* memory)
{
    bool maximized = KEMRA_TRY(window.is_maximized());
    // The window has to leave the maximised state before it is measured, or the maximised size
    // would be remembered as the normal one. The pause gives the window system time for that.
    if (maximized) {
        KEMRA_TRY(window.unmaximize());
        shell::TaskRuntime::sleep(50ms);
    }
    if (memory) {
        memory->set_maximized(maximized);
        remember_normal_geometry(window, *memory);
    }
    KEMRA_TRY(window.set_fullscreen(true));
    return {};
}

Result<void> leave_fullscreen(shell::WindowControl& window, WindowGeometryMemory* memory, bool restore_maximized)
{
    KEMRA_TRY(window.set_fullscreen(false));
    // The caller's flag decides here, not the maximised state kept in memory. The remembered
    // geometry is applied only when the window is not to be maximised.
    if (!restore_maximized) {
        shell::TaskRuntime::sleep(80ms);
        // The pause lets the window leave fullscreen before it is resized. With no memory or no
        // remembered geometry, size and position are left alone.
        if (auto geometry = memory ? memory->remembered_window_geometry() : std::nullopt) {
            (void)window.set_size({ geometry->width, geometry->height });
            (void)window.set_position({ geometry->x, geometry->y });
        }
        return {};
    }
    KEMRA_TRY(window.maximize());
    return {};
}

Result<Json> toggle_fullscreen(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    bool restore = KEMRA_TRY(ctx.args().optional<bool>("restoreToMaximized")).value_or(false);
    auto& app = ctx.app();
    auto window = app.main_window();
    if (!window)
        return Error { "Main window not found" };
    auto memory = app.state<WindowGeometryMemory>();
    bool fullscreen = KEMRA_TRY(window->is_fullscreen());

    bool hidden = false;
    // Does nothing unless the window was hidden, so the error path and the normal end can both
    // call it.
    auto show_again = [&] {
        if (hidden) {
            (void)window->show();
            shell::TaskRuntime::sleep(50ms);
        }
    };
    Result<void> toggled;
    if (!fullscreen) {
        toggled = enter_fullscreen(*window, memory.get());
    } else {
        // Hiding keeps the step between fullscreen and maximised out of sight.
        if (restore) {
            (void)window->hide();
            hidden = true;
            shell::TaskRuntime::sleep(50ms);
        }
        toggled = leave_fullscreen(*window, memory.get(), restore);
    }
    // The window is shown before the error goes back; otherwise a failed step would leave it
    // hidden.
    if (!toggled) {
        show_again();
        return toggled.release_error();
    }
    // The video is placed after the window had time to reach its new size and before a hidden
    // window reappears. The result is ignored, since the switch itself has already succeeded.
    shell::TaskRuntime::sleep(100ms);
    (void)apply_mpv_geometry(app, 0, 0, 0, 0);
    show_again();
    return Json {};
}

}

void add_load_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "init_mpv", init_mpv });
    out.push_back({ "mpv_load", load });
    out.push_back({ "mpv_toggle_fullscreen", toggle_fullscreen });
}

}
