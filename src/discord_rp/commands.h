#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::discord_rp {

// discord_set_enabled, discord_set_presence and discord_clear.
std::vector<shell::CommandBinding> commands();

}
