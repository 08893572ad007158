#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace kemra {

// Percent-encodes every byte but the unreserved characters (letters, digits,
// "-._~"), for a user name or password placed in a query or a path segment.
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded: a space becomes "+", letters, digits and
// "*-._" stay, every other byte is percent-encoded.
std::string form_urlencode(std::string_view text);

// Undoes %XX escapes (a "+" stays a "+"); a "%" without two hex digits fails.
Result<std::string> percent_decode(std::string_view text);

}
