#pragma once

#include "core/result.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::gamepad {

// Starts the controller listener thread "kemra-gamepad" unless it runs
// already. An error means the thread could not be created.
Result<void> start_gamepad_listener(shell::AppHandle& app);

// Ends the listener thread's loop; the main window's close calls it.
void stop_gamepad_listener(shell::AppHandle& app);

}
