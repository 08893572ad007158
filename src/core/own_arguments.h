#pragma once

#include <string>
#include <vector>

namespace kemra {

// This process's arguments as it was started, from the kernel's copy of argv
// (/proc/self/cmdline): it stays the original command line whatever GTK
// removes from argv.
std::vector<std::string> own_arguments();

}
