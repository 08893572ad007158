#pragma once

#include <chrono>
#include <string>

namespace kemra {

// An instant as RFC 3339 text in UTC with the offset written +00:00 and 0, 3,
// 6 or 9 fractional-second digits, the fewest that show the sub-second part
// exactly: "2024-05-01T12:00:00.250+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point instant);

}
