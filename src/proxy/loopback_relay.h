#pragma once

#include "core/result.h"
#include "core/unique_fd.h"
#include "net/proxy_route.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    void start();

    std::uint16_t port() const { return m_port; }
    // "http://kemra:<per-run password>@127.0.0.1:<port>"
    std::string url() const;

private:
    LoopbackRelay(std::shared_ptr<net::ProxySource> upstream, UniqueFd listener, std::uint16_t port,
        std::string password);
    void accept_loop(std::stop_token stop);
    void serve(UniqueFd client, std::stop_token stop);
    void reap_finished();

    std::shared_ptr<net::ProxySource> m_upstream;
    UniqueFd m_listener;
    std::uint16_t m_port { 0 };
    std::string m_password;
    std::string m_authorization;
    // Readable once the relay is closing; every wait also watches it.
    UniqueFd m_stop_read;
    UniqueFd m_stop_write;
    std::mutex m_mutex;
    struct Connection {
        std::jthread thread;
        std::shared_ptr<bool> done;
    };
    std::list<Connection> m_connections;
    std::jthread m_acceptor;
};

inline constexpr const char* RELAY_USER = "kemra";

}
