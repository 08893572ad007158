#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::diagnostics {

// db_health (a report on kemra.db, never an error) and health_check (true once
// DvrState is managed). Both run as tasks.
std::vector<shell::CommandBinding> commands();

}
