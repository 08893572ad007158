#pragma once

#include <string>
#include <string_view>

namespace kemra::epg_streaming {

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

}
