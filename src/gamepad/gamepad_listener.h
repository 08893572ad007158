#pragma once

#include "core/result.h"

#include <memory>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::gamepad {

class ControllerRegistry;

// The registry both controller listeners share, made on first use.
std::shared_ptr<ControllerRegistry> controller_registry(shell::AppHandle& app);

// Starts the controller listener thread "kemra-gamepad" unless it runs
// already. An error means the thread could not be created.
Result<void> start_gamepad_listener(shell::AppHandle& app);

// Ends the listener thread's loop; the main window's close calls it.
void stop_gamepad_listener(shell::AppHandle& app);

// On the way out, after the stop: waits for the thread (one pass at most).
void join_gamepad_listener(shell::AppHandle& app);

}
