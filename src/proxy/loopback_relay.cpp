#include "proxy/loopback_relay.h"

#include "core/log.h"
#include "core/redact.h"
#include "proxy/relay_request.h"
#include "proxy/socks5_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kemra::proxy {

namespace {

constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(30);

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::proxy");
}

Result<std::string> random_password()
{
    unsigned char bytes[24];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        auto got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::format("getrandom: {}", std::strerror(errno));
        filled += static_cast<std::size_t>(got);
    }
    // Hex, so the password needs no escaping in a URL.
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0xf];
    }
    return text;
}

std::string status_answer(int status, std::string_view reason)
{
    std::string answer = fmt::format("HTTP/1.1 {} {}\r\n", status, reason);
    if (status == 407)
        answer += "Proxy-Authenticate: Basic realm=\"kemra\"\r\n";
    answer += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return answer;
}

}

Result<std::unique_ptr<LoopbackRelay>> LoopbackRelay::bind(std::shared_ptr<net::ProxySource> upstream)
{
    auto password = KEMRA_TRY(random_password());
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        return Error::format("socket: {}", std::strerror(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return Error::format("bind: {}", std::strerror(errno));
    if (::listen(listener.get(), 64) < 0)
        return Error::format("listen: {}", std::strerror(errno));
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return std::unique_ptr<LoopbackRelay>(
        new LoopbackRelay(std::move(upstream), std::move(listener), ntohs(address.sin_port), std::move(password)));
}

LoopbackRelay::LoopbackRelay(
    std::shared_ptr<net::ProxySource> upstream, UniqueFd listener, std::uint16_t port, std::string password)
    : m_upstream(std::move(upstream))
    , m_listener(std::move(listener))
    , m_port(port)
    , m_password(std::move(password))
    , m_authorization(basic_authorization(RELAY_USER, m_password))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        m_stop_read.reset(fds[0]);
        m_stop_write.reset(fds[1]);
    }
}

LoopbackRelay::~LoopbackRelay()
{
    m_stop_write.reset(); // wakes every poll on the read end
    if (m_acceptor.joinable()) {
        m_acceptor.request_stop();
        m_acceptor.join();
    }
    std::list<Connection> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection.thread.request_stop();
    connections.clear(); // joins
}

std::string LoopbackRelay::url() const
{
    return fmt::format("http://{}:{}@127.0.0.1:{}", RELAY_USER, m_password, m_port);
}

void LoopbackRelay::start()
{
    m_acceptor = std::jthread([this](std::stop_token stop) { accept_loop(stop); });
}

void LoopbackRelay::reap_finished()
{
    std::lock_guard lock(m_mutex);
    m_connections.remove_if([](const Connection& connection) { return *connection.done; });
}

void LoopbackRelay::accept_loop(std::stop_token stop)
{
    pollfd fds[2] = { { m_listener.get(), POLLIN, 0 }, { m_stop_read.get(), POLLIN, 0 } };
    while (!stop.stop_requested()) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents)
            return;
        UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client)
            continue;
        reap_finished();
        auto done = std::make_shared<bool>(false);
        std::lock_guard lock(m_mutex);
        m_connections.push_back({ std::jthread([this, done, fd = client.release()](std::stop_token connection_stop) mutable {
            serve(UniqueFd(fd), connection_stop);
            std::lock_guard done_lock(m_mutex);
            *done = true;
        }),
            done });
    }
}

void LoopbackRelay::serve(UniqueFd client, std::stop_token stop)
{
    SocketWait wait { m_stop_read.get(), HANDSHAKE_TIMEOUT };
    std::string data;
    auto head_size = read_head(client.get(), data, MAX_HEAD_BYTES, wait);
    if (!head_size) {
        if (data.size() >= MAX_HEAD_BYTES)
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

    if (request.kind == RelayRequest::Kind::Tunnel) {
        if (!send_all(client.get(), "HTTP/1.1 200 Connection established\r\n\r\n", wait))
            return;
    } else if (!send_all(upstream.value().get(), request.head, wait)) {
        return;
    }
    // Bytes the client sent after its head (a body, or a TLS hello) go on first.
    if (auto early = std::string_view(data).substr(head_size.value()); !early.empty()) {
        if (!send_all(upstream.value().get(), early, wait))
            return;
    }
    relay_both_ways(client.get(), upstream.value().get(), m_stop_read.get());
}

}
