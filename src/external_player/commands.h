#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::external_player {

// spawn_external_player, spawn_external_player_with_args,
// spawn_external_player_reuse and kill_external_player; all tasks.
std::vector<shell::CommandBinding> commands();

}
