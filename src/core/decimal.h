/*
 * Reads decimal text into whichever integer type the caller names. parse_decimal takes off the
 * sign, checks the characters, reads the magnitude as an unsigned 64-bit number and only then fits
 * it to the type, so one path serves signed and unsigned targets. Each failure answers one of the
 * decimal_texts.
 */
#pragma once

#include "core/result.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace kemra {

// With PlusOnly a minus is an invalid digit, even in "-0".
enum class DecimalSign : bool { PlusOnly, PlusOrMinus };

namespace decimal_texts {
inline constexpr const char* EMPTY = "cannot parse integer from empty string";
inline constexpr const char* INVALID_DIGIT = "invalid digit found in string";
inline constexpr const char* TOO_LARGE = "number too large to fit in target type";
inline constexpr const char* TOO_SMALL = "number too small to fit in target type";
}

// A whole decimal number written strictly: one optional leading sign, then
// ASCII digits only (no blanks), within the range of Integer. The error names
// the reason in words.
template <typename Integer>
    requires std::is_integral_v<Integer>
Result<Integer> parse_decimal(std::string_view text, DecimalSign sign = DecimalSign::PlusOrMinus)
{
    if (text.empty())
        return Error { decimal_texts::EMPTY };
    bool negative = false;
    if (text.front() == '+' || (sign == DecimalSign::PlusOrMinus && text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty())
            return Error { decimal_texts::INVALID_DIGIT };
    }
    // from_chars would stop at a stray character and report success. Checking first makes "12x" an
    // invalid digit and leaves overflow as its only failure.
    for (char c : text) {
        if (c < '0' || c > '9')
            return Error { decimal_texts::INVALID_DIGIT };
    }
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return Error { negative ? decimal_texts::TOO_SMALL : decimal_texts::TOO_LARGE };
    if (negative) {
        // The magnitude of the smallest value is one more than the largest one's.
        constexpr auto limit = static_cast<std::uint64_t>(-(std::numeric_limits<Integer>::min() + 1)) + 1;
        // An unsigned type accepts "-0" and nothing else below zero.
        if (!std::is_signed_v<Integer> ? magnitude != 0 : magnitude > limit)
            return Error { decimal_texts::TOO_SMALL };
        if (magnitude == 0)
            return Integer(0);
        // Negating in two steps stays in range: for -128 in eight bits, 127 is negated to -127,
        // then 1 is taken off.
        return static_cast<Integer>(-static_cast<Integer>(magnitude - 1) - 1);
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
        return Error { decimal_texts::TOO_LARGE };
    return static_cast<Integer>(magnitude);
}

}
