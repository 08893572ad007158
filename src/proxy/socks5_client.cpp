/*
 * Opens a TCP connection to a proxy and talks SOCKS5 on it until the stream behind it is the
 * target's. The route is parsed first, then the steps share one socket in the protocol's order:
 * method greeting, password exchange if the proxy picks it, connect request. A step that succeeds
 * has read its answer to the last byte, so the next reader starts at the right place. The first
 * failure ends the sequence.
 */
#include "proxy/socks5_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <optional>

namespace kemra::proxy {

namespace {

constexpr unsigned char VERSION = 5;
constexpr unsigned char NO_AUTHENTICATION = 0;
constexpr unsigned char USER_PASSWORD = 2;
constexpr unsigned char AUTH_VERSION = 1;
constexpr unsigned char CONNECT = 1;
constexpr unsigned char ATYP_IPV4 = 1;
constexpr unsigned char ATYP_DOMAIN = 3;
constexpr unsigned char ATYP_IPV6 = 4;
constexpr std::uint16_t DEFAULT_PORT = 1080;

struct ProxyAddress {
    std::string host;
    std::uint16_t port { DEFAULT_PORT };
    std::optional<net::ProxyCredentials> credentials;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, part, &text, flags) == CURLUE_OK && text)
        value = text;
    curl_free(text);
    return value;
}

Result<ProxyAddress> proxy_address(const net::ProxyRoute& route)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    // libcurl refuses schemes it has no transfer for, such as socks5, unless this flag is set. The
    // error text leaves the address out, as that may carry a password.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, route.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return Error { "the proxy address cannot be used" };
    ProxyAddress address;
    address.host = url_part(url.get(), CURLUPART_HOST);
    // libcurl keeps the brackets around an IPv6 host, which belong to the address syntax and not
    // to the host: "[::1]" becomes "::1" for the connection.
    if (address.host.size() > 2 && address.host.front() == '[')
        address.host = address.host.substr(1, address.host.size() - 2);
    if (auto port = url_part(url.get(), CURLUPART_PORT); !port.empty()) {
        unsigned value = 0;
        std::from_chars(port.data(), port.data() + port.size(), value);
        address.port = static_cast<std::uint16_t>(value);
    }
    address.credentials = route.credentials;
    // Credentials typed into the server text itself, as libcurl would use them.
    if (!address.credentials) {
        auto user = url_part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
        if (!user.empty())
            address.credentials = net::ProxyCredentials { user, url_part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE) };
    }
    return address;
}

// The length goes into one byte, so callers must refuse texts above 255 bytes first: 256 would be
// written as 0 and the proxy would misread what follows.
std::string length_prefixed(std::string_view text)
{
    std::string out(1, static_cast<char>(text.size()));
    out.append(text);
    return out;
}

Result<void> authenticate(int fd, const ProxyAddress& proxy, const SocketWait& wait)
{
    std::string greeting { static_cast<char>(VERSION), 1, static_cast<char>(NO_AUTHENTICATION) };
    // With credentials both methods are offered, as the bytes 5, 2, 0, 2 (version, count,
    // methods), and the proxy chooses; without them the offer is 5, 1, 0.
    if (proxy.credentials)
        greeting = { static_cast<char>(VERSION), 2, static_cast<char>(NO_AUTHENTICATION), static_cast<char>(USER_PASSWORD) };
    KEMRA_TRY(send_all(fd, greeting, wait));
    unsigned char choice[2];
    KEMRA_TRY(recv_exact(fd, choice, 2, wait));
    if (choice[0] != VERSION)
        return Error { "the proxy does not speak SOCKS5" };
    if (choice[1] == NO_AUTHENTICATION)
        return {};
    // A proxy may answer with the password method although it was not offered; the test for
    // credentials keeps the dereference below valid.
    if (choice[1] != USER_PASSWORD || !proxy.credentials)
        return Error { "the proxy accepts none of the offered authentication methods" };
    const auto& [user, password] = *proxy.credentials;
    if (user.size() > 255 || password.size() > 255)
        return Error { "the proxy user name or password is longer than 255 bytes" };
    std::string request(1, static_cast<char>(AUTH_VERSION));
    request += length_prefixed(user);
    request += length_prefixed(password);
    KEMRA_TRY(send_all(fd, request, wait));
    unsigned char verdict[2];
    KEMRA_TRY(recv_exact(fd, verdict, 2, wait));
    if (verdict[1] != 0)
        return Error { "the proxy refused the user name or password" };
    return {};
}

std::string_view reply_text(unsigned char code)
{
    switch (code) {
    case 1: return "general failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    }
    return "unknown reply";
}

Result<void> request_connect(int fd, const std::string& host, std::uint16_t port, const SocketWait& wait)
{
    if (host.empty() || host.size() > 255)
        return Error { "the target host name is empty or too long" };
    std::string request { static_cast<char>(VERSION), static_cast<char>(CONNECT), 0 };
    // Sixteen bytes hold the larger of the two binary forms. Address literals go out in binary,
    // and what neither call can parse is sent as a name.
    unsigned char address[16];
    if (::inet_pton(AF_INET, host.c_str(), address) == 1) {
        request += static_cast<char>(ATYP_IPV4);
        request.append(reinterpret_cast<const char*>(address), 4);
    } else if (::inet_pton(AF_INET6, host.c_str(), address) == 1) {
        request += static_cast<char>(ATYP_IPV6);
        request.append(reinterpret_cast<const char*>(address), 16);
    } else {
        request += static_cast<char>(ATYP_DOMAIN);
        request += length_prefixed(host);
    }
    // The port goes high byte first. For example.com and 443 the whole request is 5, 1, 0, 3, 11,
    // the name, then 1, 187.
    request += static_cast<char>(port >> 8);
    request += static_cast<char>(port & 0xff);
    KEMRA_TRY(send_all(fd, request, wait));

    unsigned char head[4];
    KEMRA_TRY(recv_exact(fd, head, 4, wait));
    if (head[0] != VERSION)
        return Error { "the proxy does not speak SOCKS5" };
    if (head[1] != 0)
        return Error::format("the proxy could not connect: {}", reply_text(head[1]));
    // The bound address that follows is of no use here, but must be read.
    std::size_t rest = 0;
    if (head[3] == ATYP_IPV4) {
        rest = 4;
    } else if (head[3] == ATYP_IPV6) {
        rest = 16;
    } else if (head[3] == ATYP_DOMAIN) {
        unsigned char length = 0;
        KEMRA_TRY(recv_exact(fd, &length, 1, wait));
        rest = length;
    } else {
        return Error { "the proxy answered an unknown address type" };
    }
    // Room for the longest name, 255 bytes, plus the two port bytes. Bytes left unread here would
    // reach the caller as the start of the target's data.
    char skipped[256 + 2];
    return recv_exact(fd, skipped, rest + 2, wait);
}

}

Result<UniqueFd> socks5_connect(const net::ProxyRoute& route, const std::string& host, std::uint16_t port,
    const SocketWait& wait)
{
    auto proxy = KEMRA_TRY(proxy_address(route));
    auto connected = connect_tcp(proxy.host, proxy.port, wait);
    if (!connected)
        return Error::format("could not reach the proxy: {}", connected.error().message);
    UniqueFd socket = connected.release_value();
    KEMRA_TRY(authenticate(socket.get(), proxy, wait));
    KEMRA_TRY(request_connect(socket.get(), host, port, wait));
    return socket;
}

}
