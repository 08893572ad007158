#pragma once

#include "core/result.h"

#include <string_view>

namespace kemra::services {

// Only http and https addresses go to the desktop's default handler; the scheme
// is compared without regard to case.
Result<void> check_openable_url(std::string_view url);

}
