#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::cast {

// The cast commands: discovery, connect and disconnect, playback and address resolution.
std::vector<shell::CommandBinding> commands();

}
