#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::mpv_popout {

// The pop-out player's commands and the picture-in-picture aspect lock.
std::vector<shell::CommandBinding> commands();

}
