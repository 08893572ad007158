#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::sync_provider {

// sync_m3u_source and sync_xtream_source; both run as tasks and need DvrState.
std::vector<shell::CommandBinding> commands();

}
