/*
 * Formats a Unix time as RFC 2822 text from fixed English name tables, so the locale has no
 * influence.
 */
#include "core/rfc2822.h"

#include <fmt/format.h>

#include <ctime>

namespace kemra {

std::string rfc2822_utc(std::int64_t unix_seconds)
{
    static constexpr const char* DAYS[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm parts {};
    // tm_year counts from 1900, so 2003 arrives as 103; the range check keeps the year at four
    // digits.
    if (!::gmtime_r(&seconds, &parts) || parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 9999)
        return {};
    return fmt::format("{}, {} {} {:04} {:02}:{:02}:{:02} +0000", DAYS[parts.tm_wday], parts.tm_mday, MONTHS[parts.tm_mon],
        parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}
