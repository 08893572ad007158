#pragma once

#include "core/json.h"
#include "core/result.h"

#include <string>

namespace kemra::shell {
class AppHandle;
class CommandContext;
}

namespace kemra::tray {

inline constexpr const char* SHOW_ITEM = "show";
inline constexpr const char* QUIT_ITEM = "quit";

// The stored `minimizeToTray` inside the "settings" object; false for anything
// but a boolean true there.
bool minimize_to_tray_enabled(shell::AppHandle& app);

// Whether closing the main window hides it instead: the switch (sent or
// stored) is on and a tray host shows the icon to bring it back with.
bool hide_on_close(shell::AppHandle& app);

// Shows, un-minimises and focuses the main window; the first show after a
// start into the tray also maximises or goes full screen as it was left.
void show_main_window(shell::AppHandle& app);

// The tray menu: "show" brings the window back, "quit" saves the window's
// geometry and asks to exit.
void on_tray_menu_item(shell::AppHandle& app, const std::string& id);

// The page command `set_minimize_to_tray`.
Result<Json> set_minimize_to_tray(shell::CommandContext& ctx);

}
