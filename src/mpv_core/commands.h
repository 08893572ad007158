#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::mpv_core {

// The main-window player's page commands. Every one of them is meant to run as
// a task: they wait on the player, the window and the network.
std::vector<shell::CommandBinding> commands();

}
