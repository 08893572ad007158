/*
 * Runs each client through a SOCKS5 handshake, records what it asked for, connects to the
 * requested port on loopback and then copies bytes both ways until one side ends. The handshake
 * fills a Record step by step, so a refused client still leaves the parts it got to. m_mutex
 * guards the records and their listener, which connection threads and the test share.
 */
#include "fakes/fake_socks5_proxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

namespace kemra::fakes {

namespace {

constexpr unsigned char VERSION = 5;
constexpr unsigned char METHOD_USER_PASSWORD = 2;
constexpr unsigned char NO_ACCEPTABLE_METHOD = 0xff;
// The password exchange carries its own version number, separate from the 5 of the other messages.
constexpr unsigned char AUTH_VERSION = 1;
constexpr unsigned char CMD_CONNECT = 1;
constexpr unsigned char ATYP_IPV4 = 1;
constexpr unsigned char ATYP_DOMAIN = 3;
constexpr unsigned char REPLY_OK = 0;
constexpr unsigned char REPLY_FAILURE = 1;
constexpr unsigned char REPLY_COMMAND_NOT_SUPPORTED = 7;

bool reply(int fd, unsigned char code)
{
    const unsigned char answer[] = { VERSION, code, 0, ATYP_IPV4, 127, 0, 0, 1, 0, 0 };
    return send_all(fd, std::string_view(reinterpret_cast<const char*>(answer), sizeof answer));
}

bool read_text(int fd, std::string& out)
{
    unsigned char length = 0;
    if (!recv_exact(fd, &length, 1))
        return false;
    // The single length byte limits the text to 255 bytes; zero is valid and gives an empty string
    // with no further read.
    out.resize(length);
    return length == 0 || recv_exact(fd, out.data(), length);
}

}

FakeSocks5Proxy::FakeSocks5Proxy(std::string user, std::string password)
    : m_user(std::move(user))
    , m_password(std::move(password))
    , m_listener([this](Fd client) { serve(std::move(client)); })
{
}

FakeSocks5Proxy::~FakeSocks5Proxy() = default;

std::vector<FakeSocks5Proxy::Record> FakeSocks5Proxy::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

void FakeSocks5Proxy::on_record(std::function<void(const Record&)> listener)
{
    std::lock_guard lock(m_mutex);
    m_on_record = std::move(listener);
}

bool FakeSocks5Proxy::handshake(int fd, Record& record)
{
    // Greeting: version, the methods the client offers.
    unsigned char greeting[2];
    if (!recv_exact(fd, greeting, 2) || greeting[0] != VERSION)
        return false;
    std::string methods(greeting[1], '\0');
    if (!methods.empty() && !recv_exact(fd, methods.data(), methods.size()))
        return false;
    if (methods.find(static_cast<char>(METHOD_USER_PASSWORD)) == std::string::npos) {
        const unsigned char refuse[] = { VERSION, NO_ACCEPTABLE_METHOD };
        send_all(fd, std::string_view(reinterpret_cast<const char*>(refuse), 2));
        return false;
    }
    const unsigned char choose[] = { VERSION, METHOD_USER_PASSWORD };
    if (!send_all(fd, std::string_view(reinterpret_cast<const char*>(choose), 2)))
        return false;

    // User name and password sub-negotiation.
    unsigned char auth_version = 0;
    std::string user;
    std::string password;
    if (!recv_exact(fd, &auth_version, 1) || auth_version != AUTH_VERSION || !read_text(fd, user)
        || !read_text(fd, password))
        return false;
    // Stored before the verdict, so a wrong password still shows up in the records with its user
    // name.
    record.user = user;
    record.authenticated = user == m_user && password == m_password;
    const unsigned char verdict[] = { AUTH_VERSION, static_cast<unsigned char>(record.authenticated ? 0 : 1) };
    if (!send_all(fd, std::string_view(reinterpret_cast<const char*>(verdict), 2)) || !record.authenticated)
        return false;

    // The request: only CONNECT to an IPv4 address or a host name.
    unsigned char request[4];
    if (!recv_exact(fd, request, 4) || request[0] != VERSION)
        return false;
    if (request[1] != CMD_CONNECT) {
        reply(fd, REPLY_COMMAND_NOT_SUPPORTED);
        return false;
    }
    if (request[3] == ATYP_IPV4) {
        unsigned char address[4];
        if (!recv_exact(fd, address, 4))
            return false;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, address, text, sizeof text);
        record.target_host = text;
    } else if (request[3] == ATYP_DOMAIN) {
        if (!read_text(fd, record.target_host))
            return false;
    } else {
        reply(fd, REPLY_FAILURE);
        return false;
    }
    unsigned char port[2];
    if (!recv_exact(fd, port, 2))
        return false;
    // Network byte order, high byte first: 0x01 0xBB gives 1 * 256 + 187 = 443.
    record.target_port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);
    return true;
}

void FakeSocks5Proxy::serve(Fd client)
{
    Record record;
    bool ready = handshake(client.get(), record);
    {
        std::lock_guard lock(m_mutex);
        // A client that fails in the greeting left both fields empty and isn't recorded. The
        // listener runs with m_mutex held, so it must not call records() or on_record, which would
        // deadlock.
        if (!record.user.empty() || !record.target_host.empty()) {
            m_records.push_back(record);
            if (m_on_record)
                m_on_record(record);
        }
    }
    if (!ready)
        return;
    // Only the port is used: a request for echo.kemra.test port 8080 goes to port 8080 on
    // loopback, and the host name lives on in the record alone.
    Fd upstream = connect_loopback(record.target_port);
    if (!upstream) {
        reply(client.get(), REPLY_FAILURE);
        return;
    }
    if (!reply(client.get(), REPLY_OK))
        return;
    relay(client.get(), upstream.get());
}

void FakeSocks5Proxy::relay(int client, int upstream)
{
    // The stop descriptor is polled too because the poll has no timeout; without it an idle tunnel
    // would hold up the shutdown.
    pollfd fds[3] = { { client, POLLIN, 0 }, { upstream, POLLIN, 0 }, { m_listener.stop().read_fd(), POLLIN, 0 } };
    char buffer[16384];
    while (::poll(fds, 3, -1) > 0) {
        if (fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            auto got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            // 1 - i is the opposite end: data from the client (0) goes to the upstream (1) and the
            // reverse.
            if (!send_all(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got))))
                return;
        }
    }
}

}
