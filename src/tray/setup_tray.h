#pragma once

#include "core/result.h"

#include <gio/gio.h>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::tray {

// Hands the tray state to the shell, then builds the tray icon with its menu
// on the session bus. An error leaves the program without a tray; the state
// is managed either way.
Result<void> setup_tray(shell::AppHandle& app);

// The same on a given bus connection (tests bring a private bus).
Result<void> setup_tray(shell::AppHandle& app, GDBusConnection* connection);

}
