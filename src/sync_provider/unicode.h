#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kemra::sync_provider {

// Unicode helpers over UTF-8 text. White space is the White_Space property:
// tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.

bool is_white_space(char32_t c);

// Length in bytes of the white-space character that starts at `at`, 0 when none.
std::size_t white_space_at(std::string_view text, std::size_t at);
// Length of the white-space character that ends right before `at`, 0 when none.
std::size_t white_space_before(std::string_view text, std::size_t at);

std::string_view trim(std::string_view text);

// Decodes the code point at `at`; a malformed sequence reads as U+FFFD of one byte.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length);
void append_utf8(std::string& out, char32_t c);

// Full Unicode lower-casing (with the special and final-sigma rules).
std::string to_lower(std::string_view text);
// A letter (Alphabetic) or a number of any kind (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

}
