#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kemra::local_lib {

// The vault entry holding the OpenSubtitles login as "user:password".
inline constexpr std::string_view OPENSUBTITLES_CREDENTIALS_KEY = "opensubtitles_credentials";

// The stored secret: the trimmed user name, one colon, the password as given.
// A user name with a colon is refused, since the secret is split at its first one.
Result<std::string> credentials_secret(std::string_view username, std::string_view password);

// User name and password of a stored secret; nothing when it has no colon.
std::optional<std::pair<std::string, std::string>> split_credentials_secret(std::string_view secret);

}
