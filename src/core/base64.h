#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace kemra {

// Standard base64 (RFC 4648, with padding), as the page's atob/btoa speak it.
std::string base64_encode(std::string_view bytes);
// The same, after what `out` already holds: one allocation for a prefixed text.
void base64_append(std::string& out, std::string_view bytes);
// Accepts padded and unpadded text; anything outside the alphabet is an error.
Result<std::string> base64_decode(std::string_view text);

}
