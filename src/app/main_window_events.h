#pragma once

#include "shell/window_control.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::exit_guard {
class ExitGuard;
}

namespace kemra::app {

// A request to close the main window: hidden to the tray when the switch is on
// and a tray shows the icon; held while a recording's question is open;
// otherwise the controllers and the presence stop, the geometry is saved and
// the database checkpointed before the window goes.
shell::CloseDecision decide_main_window_close(
    shell::AppHandle& app, shell::WindowControl& window, exit_guard::ExitGuard* guard);

// On every orderly exit (also one that never closed the window): the
// controller listeners stop and their threads are waited for.
void stop_input_listeners(shell::AppHandle& app);

}
