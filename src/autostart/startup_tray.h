#pragma once

#include <span>
#include <string>

namespace kemra::autostart {

inline constexpr const char* STARTUP_TRAY_ARGUMENT = "--startup-tray";

// True when one of the arguments, the program path included, is exactly
// "--startup-tray" (whole argument, case-sensitive).
bool has_startup_tray_argument(std::span<const std::string> arguments);

// The same test over this process's own command line, read afresh each call.
bool started_via_startup_tray();

}
