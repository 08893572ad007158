#pragma once

#include <string>
#include <string_view>

namespace kemra {

// The value of one hexadecimal digit, or -1.
int hex_digit_value(char c);

// Percent-encodes everything but the unreserved characters, for a user name or
// password placed in a query or a path segment.
std::string percent_encode(std::string_view text);

// "%XX" sequences back to their bytes; a "%" not followed by two hex digits
// stays as it is.
std::string percent_decode(std::string_view text);

}
