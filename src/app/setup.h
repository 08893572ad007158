#pragma once

#include "core/result.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::app {

struct SetupOptions {
    bool started_via_startup_tray { false };
};

inline constexpr const char* DISCORD_THREAD_FAILED = "failed to spawn thread";
inline constexpr const char* GAMEPAD_THREAD_FAILED = "failed to spawn kemra-gamepad thread";
inline constexpr const char* HID_THREAD_FAILED = "failed to spawn kemra-hid-gamepad thread";

// Runs once, on the main thread, with the main window built and before the
// page loads: the remaining state objects, the main window's first state and
// the background work of the other modules. Only a worker or listener thread
// that cannot be created ends start-up; every other problem is logged.
Result<void> setup_app(shell::AppHandle& app, const SetupOptions& options);

}
