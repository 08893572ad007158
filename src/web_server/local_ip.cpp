/*
 * Finds the address other devices on the local network can reach this computer at, by asking the
 * kernel which source address it would use towards a few fixed targets. detect_local_ip tries the
 * targets in order and keeps the first usable answer. Each question opens a socket of its own,
 * which its owner object closes on every return path.
 */
#include "web_server/local_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace kemra::web_server {

namespace {

// Two public resolvers first (the default route), then the usual home and
// office gateways for machines without one.
constexpr std::array<std::string_view, 5> TARGETS { "1.1.1.1", "8.8.8.8", "192.168.1.1", "10.0.0.1", "172.16.0.1" };
constexpr std::uint16_t TARGET_PORT = 80;

class Socket {
public:
    Socket()
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}

std::optional<std::string> UdpRouteProbe::source_address_towards(std::string_view ipv4, std::uint16_t port)
{
    Socket socket;
    if (socket.fd() < 0)
        return std::nullopt;
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return std::nullopt;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, std::string(ipv4).c_str(), &target.sin_addr) != 1)
        return std::nullopt;
    // On a datagram socket this only fixes the peer and makes the kernel choose a route, so
    // nothing has to listen on the port. Without it getsockname would report the unspecified
    // address.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return std::nullopt;
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return std::nullopt;
    std::array<char, INET_ADDRSTRLEN> text {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()))
        return std::nullopt;
    return std::string(text.data());
}

std::string detect_local_ip(LocalRouteProbe& probe)
{
    for (auto target : TARGETS) {
        auto address = probe.source_address_towards(target, TARGET_PORT);
        // Loopback and the unspecified address are useless to another device, so the search goes
        // on.
        if (address && *address != "127.0.0.1" && *address != "0.0.0.0")
            return *address;
    }
    return "127.0.0.1";
}

}
