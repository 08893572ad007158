#pragma once

#include "core/result.h"

#include <cstddef>
#include <string>

namespace kemra {

// `bytes` bytes from the kernel's random source as lower-case hex: a secret
// that needs no escaping in a URL or a header.
Result<std::string> random_hex(std::size_t bytes);

}
