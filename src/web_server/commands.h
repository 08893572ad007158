#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::web_server {

// web_serve_start, web_serve_stop, web_serve_status, remote_ws_broadcast.
std::vector<shell::CommandBinding> commands();

}
