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

// In a query string a '+' stands for a space; in a path it is itself.
enum class PlusSign : bool { Literal, Space };

// Undoes %XX escapes; a "%" without two hex digits fails.
Result<std::string> percent_decode(std::string_view text, PlusSign plus = PlusSign::Literal);

// Undoes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode_lenient(std::string_view text);

}
