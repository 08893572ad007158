#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::proxy {

// update_proxy_settings and test_proxy_connection, both tasks.
std::vector<shell::CommandBinding> commands();

}
