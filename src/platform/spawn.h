#pragma once

#include "core/result.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kemra::platform {

// Starts a program from an argument vector, never through a shell, found on
// PATH when argv[0] has no slash, with exactly the given environment
// ("NAME=value" entries). Does not wait: the child is reaped when it ends.
Result<pid_t> spawn_detached(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// This process's environment without the proxy variables that carry a user
// name and password, so those never reach another program.
std::vector<std::string> environment_without_proxy_credentials();

}
