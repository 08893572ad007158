#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kemra {

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_unicode(std::string_view text);

// The full Unicode lower-case mapping of a whole text (final sigma included).
std::string to_lower_full(std::string_view text);

// Whether every byte is below 0x80.
bool is_ascii(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// Invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Calls `visit(c, sequence)` for each code point of the text with the bytes
// it stands in; an ill-formed sequence comes with a negative `c`.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

}
