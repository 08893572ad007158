#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::tvmaze {

// The TV-show commands: TVmaze lookups, tracked shows and the watchlist hand-over.
std::vector<shell::CommandBinding> commands();

}
