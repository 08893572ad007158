#pragma once

#include "core/json.h"
#include "net/proxy_route.h"

#include <optional>
#include <string>
#include <string_view>

namespace kemra::proxy {

// The settings keys of the proxy and its vault entry.
inline constexpr const char* ENABLED_KEY = "socks5ProxyEnabled";
inline constexpr const char* SERVER_KEY = "socks5ProxyServer";
inline constexpr const char* USERNAME_KEY = "socks5ProxyUsername";
inline constexpr const char* PASSWORD_KEY = "socks5ProxyPassword";

// Hosts that are never reached through the proxy: this machine and the code
// host that updates and the yt-dlp tool are downloaded from.
inline constexpr const char* NO_PROXY_LIST = "localhost,127.0.0.1,::1,github.com,raw.githubusercontent.com";

// What the settings ask for when the proxy is on.
struct ProxySettings {
    std::string server;   // trimmed, never empty
    std::string username; // as typed
};

// The proxy of a settings object: nothing unless it is an object whose
// `socks5ProxyEnabled` is exactly true and whose `socks5ProxyServer` is a text
// that is not blank.
std::optional<ProxySettings> proxy_settings(const std::optional<Json>& settings);

// A password still kept in the settings object itself; empty when none.
std::string stored_password(const std::optional<Json>& settings);

// The route for those settings: the server text, with "socks5h://" put in
// front unless it begins with "socks5://" or "socks5h://" (any other scheme
// gets the prefix in front of its own), and credentials whenever the user name
// is not empty, however empty the password.
net::ProxyRoute proxy_route(const ProxySettings& settings, std::string password);

// The "settings" object of the settings file's text; nothing when the text is
// missing, not JSON or has no such member.
std::optional<Json> settings_object_of_file(const std::optional<std::string>& settings_text);

}
