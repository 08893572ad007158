#pragma once

#include <cstdint>
#include <string>

namespace kemra {

// Unix seconds as RFC 2822 text in UTC, "Tue, 1 Jul 2003 10:52:37 +0000";
// empty when the instant is no representable calendar date.
std::string rfc2822_utc(std::int64_t unix_seconds);

}
