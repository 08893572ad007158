/*
 * Declares the logo cache's command list for the dispatcher.
 */
#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::logo_cache {

std::vector<shell::CommandBinding> commands();

}
