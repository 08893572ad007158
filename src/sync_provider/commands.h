#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::sync_provider {

// sync_m3u_source, sync_xtream_source, sync_xtream_vod_movies and
// sync_xtream_vod_series; all run as tasks and need DvrState.
std::vector<shell::CommandBinding> commands();

}
