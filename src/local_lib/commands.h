#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::local_lib {

// The folder scan, the check of a path on disk and the OpenSubtitles login
// kept in the credential vault.
std::vector<shell::CommandBinding> commands();

}
