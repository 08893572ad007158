#pragma once

#include "core/result.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kemra::net {

// A user name and password for a proxy, kept apart from its address so that
// neither has to be encoded into a URL nor can leak with one.
struct ProxyCredentials {
    std::string user;
    std::string password;

    bool operator==(const ProxyCredentials&) const = default;
};

// One proxy for every scheme.
struct ProxyRoute {
    std::string url; // scheme, host and port: "socks5h://proxy.lan:1080"
    std::optional<ProxyCredentials> credentials;
    // Hosts that stay direct, comma-separated without spaces.
    std::string no_proxy;

    bool operator==(const ProxyRoute&) const = default;
};

// Where transfers learn their proxy, asked once per transfer.
class ProxySource {
public:
    virtual ~ProxySource() = default;

    // Waits while the proxy is still being read. Nothing: the transfer goes
    // direct. An error: a proxy is wanted but cannot be used, and the transfer
    // fails rather than go direct. A stop request ends the wait with an error.
    virtual Result<std::optional<ProxyRoute>> route(std::stop_token stop) = 0;
};

// Whether `url` is a proxy address libcurl can use: a scheme and a host, with
// at most a port, user info and a lone "/" besides.
bool is_usable_proxy_url(std::string_view url);

}
