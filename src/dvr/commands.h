#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::dvr {

// The DVR's page commands: start-up, schedules, conflicts and recordings.
std::vector<shell::CommandBinding> commands();

}
