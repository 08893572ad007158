/*
 * Lets a local HTTP proxy client reach the network through a SOCKS5 proxy. Each connection goes to
 * serve(), which reads and parses the request head, asks the upstream source for the current
 * route, connects through it and then copies bytes both ways. The route is looked up per
 * connection, so a changed proxy applies to the next one. No step falls back to a direct
 * connection.
 */
#include "proxy/loopback_relay.h"

#include "core/log.h"
#include "core/random_hex.h"
#include "core/redact.h"
#include "proxy/logger.h"
#include "proxy/relay_request.h"
#include "proxy/socks5_client.h"

namespace kemra::proxy {

namespace {

constexpr std::size_t MAX_HANDSHAKE_BYTES = 64 * 1024;
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(30);

std::string status_answer(int status, std::string_view reason)
{
    // A 407 has to name the scheme the client should log in with, so it alone gets the extra
    // header.
    return empty_answer(status, reason, status == 407 ? "Proxy-Authenticate: Basic realm=\"kemra\"\r\n" : "");
}

}

Result<std::unique_ptr<LoopbackRelay>> LoopbackRelay::bind(std::shared_ptr<net::ProxySource> upstream)
{
    auto password = KEMRA_TRY(random_hex(24));
    auto server = KEMRA_TRY(LoopbackServer::bind());
    return std::unique_ptr<LoopbackRelay>(new LoopbackRelay(std::move(upstream), std::move(server), std::move(password)));
}

LoopbackRelay::LoopbackRelay(
    std::shared_ptr<net::ProxySource> upstream, std::unique_ptr<LoopbackServer> server, std::string password)
    : m_upstream(std::move(upstream))
    , m_password(std::move(password))
    , m_authorization(basic_authorization(RELAY_USER, m_password))
    , m_server(std::move(server))
{
}

std::string LoopbackRelay::url() const
{
    // The URL carries the relay's password in plain text, so it has to be handled as a secret.
    return fmt::format("http://{}:{}@127.0.0.1:{}", RELAY_USER, m_password, port());
}

void LoopbackRelay::start()
{
    m_server->start([this](UniqueFd client, std::stop_token stop) { serve(std::move(client), stop); }, {});
}

void LoopbackRelay::serve(UniqueFd client, std::stop_token stop)
{
    SocketWait wait { m_server->stop_fd(), HANDSHAKE_TIMEOUT };
    std::string data;
    auto head_size = read_head(client.get(), data, MAX_HANDSHAKE_BYTES, wait);
    if (!head_size) {
        // Only an oversized head gets an answer; on other read failures the connection is just
        // dropped.
        if (data.size() >= MAX_HANDSHAKE_BYTES)
            (void)send_all(client.get(), status_answer(431, "Request Header Fields Too Large"), wait);
        return;
    }
    auto parse = parse_relay_request(std::string_view(data).substr(0, head_size.value()), m_authorization);
    if (!parse.ok()) {
        (void)send_all(client.get(), status_answer(parse.refusal.status, parse.refusal.reason), wait);
        return;
    }
    const auto& request = parse.request;

    auto route = m_upstream->route(stop);
    if (!route || !route.value()) {
        // Only a relay that was started with the proxy on exists; with the
        // proxy now off or unusable nothing goes out until the program restarts.
        logger()->warn("[Proxy] Refused a player connection to {}: {}", request.host,
            route ? "the proxy is now off" : route.error().message);
        (void)send_all(client.get(), status_answer(502, "Bad Gateway"), wait);
        return;
    }
    auto upstream = socks5_connect(*route.value(), request.host, request.port, wait);
    if (!upstream) {
        logger()->warn("[Proxy] Could not reach {}:{} through the proxy: {}", request.host, request.port,
            redact_text(upstream.error().message));
        (void)send_all(client.get(), status_answer(502, "Bad Gateway"), wait);
        return;
    }

    // A tunnel client waits for this 200 and gets it only once the far side is connected. For
    // other requests the head from the parser goes to the server, whose own answer then comes
    // back.
    if (request.kind == RelayRequest::Kind::Tunnel) {
        if (!send_all(client.get(), "HTTP/1.1 200 Connection established\r\n\r\n", wait))
            return;
    } else if (!send_all(upstream.value().get(), request.head, wait)) {
        return;
    }
    // Bytes the client sent after its head (a body, or a TLS hello) go on first.
    if (auto early = std::string_view(data).substr(head_size.value()); !early.empty()) {
        // With 300 bytes read and a head of 220, the last 80 are sent here. They are already off
        // the client's socket, so the copying below would not see them.
        if (!send_all(upstream.value().get(), early, wait))
            return;
    }
    // The 30 s handshake wait is not passed on, so it does not limit a long transfer; the stop
    // descriptor is.
    relay_both_ways(client.get(), upstream.value().get(), m_server->stop_fd());
}

}
