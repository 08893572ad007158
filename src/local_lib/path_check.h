#pragma once

#include <string>

namespace kemra::local_lib {

// True when the file system reports metadata for the path: a file or a
// folder that exists and can be reached. Never fails.
bool path_exists(const std::string& path);

}
