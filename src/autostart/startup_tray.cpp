/*
 * Tells whether the process was asked to start into the tray, by searching its arguments for one
 * exact flag.
 */
#include "autostart/startup_tray.h"

#include "core/own_arguments.h"

#include <algorithm>
#include <vector>

namespace kemra::autostart {

bool has_startup_tray_argument(std::span<const std::string> arguments)
{
    return std::ranges::find(arguments, STARTUP_TRAY_ARGUMENT) != arguments.end();
}

bool started_via_startup_tray()
{
    return has_startup_tray_argument(own_arguments());
}

}
