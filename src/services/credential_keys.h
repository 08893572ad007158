#pragma once

#include <string_view>

namespace kemra::services {

// The vault entries the page may read and write: the settings credentials
// ("socks5ProxyPassword", "traktAccessToken", "traktRefreshToken",
// "simklAccessToken", "tmdbApiKey", "posterDbApiKey"; the subtitle ones as
// "subtitleSettings.openSubtitlesPassword", ".openSubtitlesToken",
// ".subsourceApiKey"; each proxy profile's password as
// "socks5ProxyProfiles.<profile id>.password") and one entry per source,
// "source.<source id>", holding that source's passwords.
bool is_allowed_credential_key(std::string_view key);

}
