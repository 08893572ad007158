#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::gamepad {

// get_connected_gamepads, gamepad_debug_enabled.
std::vector<shell::CommandBinding> commands();

}
