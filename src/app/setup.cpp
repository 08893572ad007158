/*
 * Brings the application up in one fixed sequence around a main window that already exists. State
 * objects are handed to the app along the way, and long work is spawned on the runtime. Some steps
 * depend on earlier ones: the tray needs the icon, and whether a hidden start may stay hidden is
 * known only after the tray was tried. Most failures are logged and passed over, while a failed
 * Discord, gamepad or HID start returns at once and leaves the later steps undone. The spawned
 * tasks hold the app by reference, so it must outlive them.
 */
#include "app/setup.h"

#include "app/dvr_startup.h"
#include "core/log.h"
#include "discord_rp/discord_state.h"
#include "discord_rp/discord_worker.h"
#include "dvr/tv_show_refresh.h"
#include "external_player/external_player_state.h"
#include "gamepad/gamepad_listener.h"
#include "icon_switcher/app_icon.h"
#include "icon_switcher/icon_table.h"
#include "jellyfin_web/jellyfin_embed_state.h"
#include "log_retention/log_retention.h"
#include "logo_cache/logo_cache_state.h"
#include "mpv_canvas/canvas_multiview_state.h"
#include "mpv_popout/popout_mpv_state.h"
#include "proxy/apply_proxy_settings.h"
#include "raw_hid_gamepad/raw_hid_listener.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/window_control.h"
#include "tray/setup_tray.h"
#include "web_server/remote_server_autostart.h"
#include "tray/tray_actions.h"
#include "tray/tray_state.h"
#include "tvmaze/background_sync.h"
#include "window_state/restore_window_state.h"
#include "window_state/window_state_memory.h"

namespace kemra::app {

namespace {

void show_or_hide_main_window(shell::AppHandle& app, const SetupOptions& options, spdlog::logger& logger)
{
    auto window = app.main_window();
    if (!window)
        return;
    // Leaves before the show and focus below, which would undo the hiding.
    if (options.started_via_startup_tray) {
        (void)window->hide();
        logger.info("[Tray] Started via Windows startup; running hidden in the system tray.");
        return;
    }
    (void)window->show(); // also un-minimises
    (void)window->set_focus();
}

// X11 window managers drive interactive resizing themselves and deliver the
// final size, so there are no queued resize steps to coalesce.
Result<void> install_resize_coalescing(shell::WindowControl&)
{
    return {};
}

// A missing state counts as no icon, so a hidden start then ends with the window shown.
bool tray_icon_shown(shell::AppHandle& app)
{
    auto state = app.state<tray::TrayState>();
    return state && state->icon_shown.load();
}

void manage_logo_cache(shell::AppHandle& app, spdlog::logger& logger)
{
    // An empty path joined with the folder name would give a relative path, so no logo cache state
    // is managed in that case.
    const auto& cache = app.paths().cache;
    if (cache.empty()) {
        logger.error("[LogoCache] Failed to get cache dir for LogoCacheState: {}", "no application cache folder");
        return;
    }
    app.manage(logo_cache::logo_cache_state_new(cache / logo_cache::LOGO_CACHE_FOLDER));
    logger.info("[LogoCache] Logo cache state initialized");
}

}

Result<void> setup_app(shell::AppHandle& app, const SetupOptions& options)
{
    auto logger = log::logger("kemra::app");

    window_state::manage_window_state(app);
    app.manage(std::make_shared<jellyfin_web::JellyfinEmbedState>());
    show_or_hide_main_window(app, options, *logger);
    window_state::restore_window_state(app, options.started_via_startup_tray);
    proxy::apply_proxy_settings(app);
    app.manage(std::make_shared<mpv_canvas::CanvasMultiviewState>());
    if (auto window = app.main_window())
        KEMRA_TRY(install_resize_coalescing(*window));

    app.runtime().spawn([&app] { log_retention::log_retention_task(app); });
    // Managed before the DVR task is spawned, so it is in place however early that task runs.
    app.manage(std::make_shared<dvr::TvShowRefreshStarter>(dvr::TvShowRefreshStarter { tvmaze::start_tvmaze_background_sync }));
    app.runtime().spawn([&app] { dvr_init_task(app); });

    app.manage(std::make_shared<mpv_popout::PopoutMpvState>());
    app.manage(std::make_shared<external_player::ExternalPlayerState>());
    // The tray copies the default window icon, so it is set first.
    if (app.state<icon_switcher::AppIconState>()) {
        // A failed icon change is only a warning; the tray is still set up afterwards.
        if (auto icon = icon_switcher::apply_app_icon(app, icon_switcher::DEFAULT_ICON_ID); !icon)
            logger->warn("[icon_switcher] {}", icon.error().message);
    }
    if (auto tray = tray::setup_tray(app); !tray)
        logger->error("[Tray] Failed to set up system tray: {}", tray.error().message);
    // Hidden with no tray to bring it back from, the window would be lost.
    if (options.started_via_startup_tray && !tray_icon_shown(app)) {
        logger->info("[Tray] No tray shows the icon; showing the window instead of starting hidden.");
        tray::show_main_window(app);
    }
    manage_logo_cache(app, *logger);
    app.manage(std::make_shared<discord_rp::DiscordState>());

    // The log gets the detailed cause, the caller only the fixed text. Returning here also skips
    // both controller listeners and the remote server; what was started above is not undone. The
    // two starts below follow the same pattern.
    if (auto started = discord_rp::start_discord_worker(app); !started) {
        logger->error("Discord worker: {}", started.error().message);
        return Error { DISCORD_THREAD_FAILED };
    }
    if (auto started = gamepad::start_gamepad_listener(app); !started) {
        logger->error("Controller listener: {}", started.error().message);
        return Error { GAMEPAD_THREAD_FAILED };
    }
    if (auto started = raw_hid_gamepad::start_raw_hid_gamepad(app); !started) {
        logger->error("HID controller listener: {}", started.error().message);
        return Error { HID_THREAD_FAILED };
    }

    // A setting with no value to read counts as off.
    if (settings::read_bool_setting(app, "remoteControlEnabled").value_or(false))
        app.runtime().spawn([&app] { web_server::remote_server_autostart_task(app); });
    else
        logger->info("[remote-server] Phone Remote disabled in settings; not starting server");
    return {};
}

}
