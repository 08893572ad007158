/*
 * Declares the function that lists the tray's shell command bindings.
 */
#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::tray {

std::vector<shell::CommandBinding> commands();

}
