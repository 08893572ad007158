#pragma once

#include "net/proxy_route.h"

#include <optional>
#include <string>
#include <vector>

namespace kemra::proxy {

// The web views' proxy for a route: the same SOCKS5 server spoken to directly
// (the web engine resolves names through it), the credentials percent-encoded
// into the address as the engine expects them, and the no-proxy hosts apart.
struct WebViewProxy {
    std::string uri;
    std::vector<std::string> ignore_hosts;

    bool operator==(const WebViewProxy&) const = default;
};
// Nothing when the route's address cannot be used.
std::optional<WebViewProxy> web_view_proxy(const net::ProxyRoute& route);

// The hosts of a comma-separated no-proxy list.
std::vector<std::string> no_proxy_hosts(const std::string& list);

}
