#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::local_lib {

// The local library's commands.
std::vector<shell::CommandBinding> commands();

}
