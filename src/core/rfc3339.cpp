/*
 * Splits an instant into whole seconds, which gmtime_r turns into a UTC date, and a remainder
 * printed as the fraction.
 */
#include "core/rfc3339.h"

#include <fmt/format.h>

#include <ctime>

namespace kemra {

std::string rfc3339_utc(std::chrono::system_clock::time_point instant)
{
    auto since_epoch = instant.time_since_epoch();
    // Rounds down rather than towards zero, so nanos is not negative before 1970: -0.25 s becomes
    // second -1 plus 750000000 ns, printed as .750.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count();
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm parts {};
    gmtime_r(&whole, &parts);
    std::string fraction;
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            fraction = fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            fraction = fmt::format(".{:06}", nanos / 1'000);
        else
            fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
}

}
