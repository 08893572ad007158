#pragma once

#include "core/result.h"
#include "core/unique_fd.h"
#include "net/proxy_route.h"
#include "proxy/socket_io.h"

#include <cstdint>
#include <string>

namespace kemra::proxy {

// Opens a connection to host:port through the SOCKS5 proxy of `route`. The
// host name goes to the proxy as it is, and the proxy resolves it. Errors
// never hold the password.
Result<UniqueFd> socks5_connect(const net::ProxyRoute& route, const std::string& host, std::uint16_t port,
    const SocketWait& wait);

}
