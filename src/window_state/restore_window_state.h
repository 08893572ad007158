#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::window_state {

// Puts the main window back where window_state.json says it was, before it is
// shown. A start into the tray (`tray_start`) leaves the window hidden and
// defers maximising or full screen to its first show. Called once by setup;
// failures are its own to log.
void restore_window_state(shell::AppHandle& app, bool tray_start);

}
