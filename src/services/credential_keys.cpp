#include "services/credential_keys.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kemra::services {

namespace {

constexpr std::array<std::string_view, 14> SETTING_KEYS = {
    "socks5ProxyPassword",
    "traktAccessToken",
    "traktRefreshToken",
    "simklAccessToken",
    "tmdbApiKey",
    "posterDbApiKey",
    "subtitleSettings.openSubtitlesPassword",
    "subtitleSettings.openSubtitlesToken",
    "subtitleSettings.subsourceApiKey",
    // The Stremio account's sign-in key.
    "stremio.authKey",
    // The Nuvio account's tokens and the profile settings' secret members.
    "nuvio.accessToken",
    "nuvio.refreshToken",
    "nuvio.providerApiKeys",
    "nuvio.tmdbApiKey",
};

constexpr std::string_view SOURCE_PREFIX = "source.";
constexpr std::string_view PROFILE_PREFIX = "socks5ProxyProfiles.";
constexpr std::string_view PROFILE_SUFFIX = ".password";
constexpr std::size_t MAX_ID_LENGTH = 128;

// Source and profile ids are UUIDs, numbers or names the page made; anything
// printable without blanks fits, within a bound.
bool is_plain_id(std::string_view id)
{
    return !id.empty() && id.size() <= MAX_ID_LENGTH
        && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isgraph(c); });
}

}

bool is_allowed_credential_key(std::string_view key)
{
    if (std::find(SETTING_KEYS.begin(), SETTING_KEYS.end(), key) != SETTING_KEYS.end())
        return true;
    if (key.starts_with(SOURCE_PREFIX))
        return is_plain_id(key.substr(SOURCE_PREFIX.size()));
    if (key.starts_with(PROFILE_PREFIX) && key.ends_with(PROFILE_SUFFIX)
        && key.size() > PROFILE_PREFIX.size() + PROFILE_SUFFIX.size())
        return is_plain_id(key.substr(PROFILE_PREFIX.size(), key.size() - PROFILE_PREFIX.size() - PROFILE_SUFFIX.size()));
    return false;
}

}
