#pragma once

#include "core/result.h"
#include "core/unique_fd.h"
#include "net/proxy_route.h"
#include "proxy/loopback_server.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace kemra::proxy {

// An HTTP proxy on 127.0.0.1 for the programs that speak no SOCKS5 (mpv and
// FFmpeg take only an http:// proxy): it tunnels CONNECT and forwards plain
// http requests over the SOCKS5 proxy of `upstream`, which resolves the names.
// It answers only clients that send its per-run password, so no other program
// on the machine can borrow the user's proxy. A connection that arrives while
// the proxy settings are still being read waits for them.
class LoopbackRelay {
public:
    // Binds the listening socket; nothing is served before start().
    static Result<std::unique_ptr<LoopbackRelay>> bind(std::shared_ptr<net::ProxySource> upstream);
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    void start();

    std::uint16_t port() const { return m_server->port(); }
    // "http://kemra:<per-run password>@127.0.0.1:<port>"
    std::string url() const;

private:
    LoopbackRelay(std::shared_ptr<net::ProxySource> upstream, std::unique_ptr<LoopbackServer> server, std::string password);
    void serve(UniqueFd client, std::stop_token stop);

    std::shared_ptr<net::ProxySource> m_upstream;
    std::string m_password;
    std::string m_authorization;
    // Last: its connections use the members above until it is gone.
    std::unique_ptr<LoopbackServer> m_server;
};

inline constexpr const char* RELAY_USER = "kemra";

}
