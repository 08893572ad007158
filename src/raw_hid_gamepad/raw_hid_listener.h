#pragma once

#include "core/result.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::raw_hid_gamepad {

// Starts the HID listener thread "kemra-hid-gamepad" unless it runs already.
// An error means the thread could not be created.
Result<void> start_raw_hid_gamepad(shell::AppHandle& app);

// Ends the scanning and the readers (each within its read time-out).
void stop_raw_hid_gamepad(shell::AppHandle& app);

// On the way out, after the stop: waits for the listener and its readers.
void join_raw_hid_gamepad(shell::AppHandle& app);

}
