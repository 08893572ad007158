/*
 * Orders the steps of closing the main window and of ending the controller listeners. The close
 * path first tries its two reasons to keep the window, and only past both does it stop anything.
 * The exit path repeats the stop calls, because it can run without a close, and then joins.
 */
#include "app/main_window_events.h"

#include "core/log.h"
#include "discord_rp/discord_worker.h"
#include "dvr/shutdown.h"
#include "exit_guard/exit_guard.h"
#include "gamepad/gamepad_listener.h"
#include "raw_hid_gamepad/raw_hid_listener.h"
#include "shell/app_handle.h"
#include "tray/tray_actions.h"
#include "window_state/save_window_state.h"

namespace kemra::app {

// A null guard skips the question, and the checkpoint then goes through the dvr function.
shell::CloseDecision decide_main_window_close(
    shell::AppHandle& app, shell::WindowControl& window, exit_guard::ExitGuard* guard)
{
    if (tray::hide_on_close(app)) {
        log::logger("kemra::tray")->info("[Tray] Minimize-to-tray enabled; hiding window instead of closing.");
        (void)window.hide();
        return shell::CloseDecision::KeepOpen;
    }
    // Asked before anything stops, so that staying keeps the window too.
    if (guard && guard->ask_before_close())
        return shell::CloseDecision::KeepOpen;

    gamepad::stop_gamepad_listener(app);
    raw_hid_gamepad::stop_raw_hid_gamepad(app);
    discord_rp::clear_discord_presence(app);
    window_state::save_window_state(app);
    if (guard)
        guard->checkpoint();
    else
        dvr::checkpoint_db_on_close(app);
    return shell::CloseDecision::Close;
}

// Both listeners are told to stop before either is joined, so they can wind down side by side.
void stop_input_listeners(shell::AppHandle& app)
{
    gamepad::stop_gamepad_listener(app);
    raw_hid_gamepad::stop_raw_hid_gamepad(app);
    gamepad::join_gamepad_listener(app);
    raw_hid_gamepad::join_raw_hid_gamepad(app);
}

}
