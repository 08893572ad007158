#pragma once

#include "core/result.h"

namespace kemra::shell {
class AppHandle;
}

namespace kemra::tray {

// Builds the tray icon and its menu and hands the tray state to the shell. An
// error leaves the program without a tray.
Result<void> setup_tray(shell::AppHandle& app);

}
