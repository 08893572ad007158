#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kemra::sync_provider {

// A response body as UTF-8 text. When the body already was UTF-8 its bytes are
// kept without a copy and `text` skips the byte-order mark.
struct DecodedText {
    std::string storage;
    std::string_view text;
    // Set when the body named no charset and was not UTF-8: the encoding its
    // bytes were detected as and decoded with ("UTF-8" when none was found).
    std::optional<std::string> detected_encoding;
};

// The decode step of the Encoding Standard: the charset of the Content-Type
// (UTF-8 when unknown), overridden by a byte-order mark; malformed sequences
// become U+FFFD, so decoding never fails. A body that declares nothing and is
// not valid UTF-8 is decoded with the legacy encoding a detector finds in it,
// as many playlists are written in a regional code page without saying so.
DecodedText decode_body(std::string body, std::optional<std::string_view> content_type);

// The charset parameter of a Content-Type value that parses as a media type.
std::optional<std::string> charset_of(std::string_view content_type);

// The encoding a label names ("utf-8", "windows-1251", ...), empty when none.
std::string_view encoding_for_label(std::string_view label);

}
