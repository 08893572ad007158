#pragma once

#include <charconv>
#include <string>

namespace kemra::mpv_core {

// A number in plain decimal notation with the fewest digits that read back to
// the same value: never an exponent, no fraction part for a whole number
// (10, 12.5, -1, 0.00001).
inline std::string plain_decimal(double value)
{
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

}
