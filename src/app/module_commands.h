#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::app {

// The command bindings of every feature module.
std::vector<shell::CommandBinding> module_bindings();

// Registers each binding with the dispatcher, in the mode the command table
// gives its name. A binding whose name is not in the table, or a name bound
// twice, is a programming error and aborts start-up. Table commands without a
// binding stay unregistered and answer "Command {} not found".
void register_bindings(shell::Dispatcher& dispatcher, std::vector<shell::CommandBinding> bindings);

void register_module_commands(shell::Dispatcher& dispatcher);

}
