/*
 * Decides whether closing the window hides it in the tray, and acts on the tray menu. The page's
 * command writes the switch into TrayState, where hide_on_close reads it together with icon_shown.
 * show_main_window uses up the maximise and full-screen flags kept in WindowStateTracker.
 */
#include "tray/tray_actions.h"

#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/window_control.h"
#include "tray/tray_state.h"
#include "window_state/save_window_state.h"
#include "window_state/window_state_tracker.h"

namespace kemra::tray {

bool minimize_to_tray_enabled(shell::AppHandle& app)
{
    return settings::as_bool(settings::read_settings_member(app, "minimizeToTray")).value_or(false);
}

bool hide_on_close(shell::AppHandle& app)
{
    auto state = app.state<TrayState>();
    if (!state || !state->icon_shown.load())
        return false;
    // Either source is enough: with false in memory and true stored, the window still hides.
    return state->minimize_to_tray.load() || minimize_to_tray_enabled(app);
}

void show_main_window(shell::AppHandle& app)
{
    auto window = app.main_window();
    if (!window)
        return;
    (void)window->show(); // also un-minimises
    if (auto tracker = app.state<window_state::WindowStateTracker>()) {
        // exchange reads and clears the flag in one step, so a later show doesn't maximise again.
        if (tracker->maximize_on_next_show.exchange(false))
            (void)window->maximize();
        if (tracker->fullscreen_on_next_show.exchange(false))
            (void)window->set_fullscreen(true);
    }
    (void)window->set_focus();
}

void on_tray_menu_item(shell::AppHandle& app, const std::string& id)
{
    if (id == SHOW_ITEM) {
        show_main_window(app);
    } else if (id == QUIT_ITEM) {
        window_state::save_window_state(app);
        app.exit(0);
    }
}

Result<Json> set_minimize_to_tray(shell::CommandContext& ctx)
{
    auto enabled = KEMRA_TRY(ctx.args().required<bool>("enabled"));
    auto state = KEMRA_TRY(ctx.state<TrayState>("state"));
    // Changes only the value in memory; the stored setting isn't written here.
    state->minimize_to_tray = enabled;
    return Json(enabled);
}

}
