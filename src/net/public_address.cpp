/*
 * Decides whether a network address is public by testing it against refused ranges; what no range
 * matches counts as public. Socket addresses and text end in the same check, since text is first
 * parsed into a sockaddr, and an IPv6 address that carries an IPv4 one is handed to the IPv4
 * table. The rest parses host and port lists and turns host names into numeric text, which the
 * text check can read back. Nothing here keeps state between calls.
 */
#include "net/public_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory>

namespace kemra::net {

namespace {

bool is_public_v4(std::uint32_t host_order)
{
    auto in = [host_order](std::uint32_t network, int bits) {
        // Shifting a 32-bit value by 32 is undefined, so a prefix of 0 bits gets its mask
        // separately.
        std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        return (host_order & mask) == network;
    };
    // The bits of a network below its prefix must be zero, or the comparison never matches. The
    // array size must equal the number of rows: a spare row would be { 0, 0 }, which matches every
    // address.
    static constexpr std::array<std::pair<std::uint32_t, int>, 14> REFUSED { {
        { 0x00000000, 8 },  // "this network", unspecified
        { 0x0A000000, 8 },  // private
        { 0x64400000, 10 }, // shared (carrier-grade NAT)
        { 0x7F000000, 8 },  // loopback
        { 0xA9FE0000, 16 }, // link-local
        { 0xAC100000, 12 }, // private
        { 0xC0000000, 24 }, // protocol assignments
        { 0xC0000200, 24 }, // documentation
        { 0xC0A80000, 16 }, // private
        { 0xC6120000, 15 }, // benchmarking
        { 0xC6336400, 24 }, // documentation
        { 0xCB007100, 24 }, // documentation
        { 0xE0000000, 4 },  // multicast
        { 0xF0000000, 4 },  // reserved, broadcast
    } };
    for (const auto& [network, bits] : REFUSED) {
        if (in(network, bits))
            return false;
    }
    return true;
}

std::uint32_t v4_at(const std::uint8_t* bytes)
{
    // The bytes are in network order, so 127, 0, 0, 1 gives 0x7F000001 on any host. The casts come
    // before the shifts because a byte of 128 or more shifted by 24 would overflow an int.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

// Expects 16 bytes in network order. The forms carrying an IPv4 address are tested first, and each
// returns the IPv4 verdict at once.
bool is_public_v6(const std::uint8_t* b)
{
    bool zero_prefix = true;
    for (int i = 0; i < 10; ++i)
        zero_prefix = zero_prefix && b[i] == 0;
    // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible); :: and ::1 are refused by the IPv4 rule for 0/8.
    if (zero_prefix && ((b[10] == 0xff && b[11] == 0xff) || (b[10] == 0 && b[11] == 0)))
        return is_public_v4(v4_at(b + 12));
    // NAT64 64:ff9b::/96 and 6to4 2002::/16 carry an IPv4 address.
    static constexpr std::uint8_t NAT64[12] = { 0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0 };
    if (std::memcmp(b, NAT64, sizeof NAT64) == 0)
        return is_public_v4(v4_at(b + 12));
    if (b[0] == 0x20 && b[1] == 0x02)
        return is_public_v4(v4_at(b + 2));
    if (b[0] == 0xff)
        return false; // multicast
    // The mask drops the lowest bit, so both fc and fd match (fc00::/7).
    if ((b[0] & 0xfe) == 0xfc)
        return false; // unique local
    // Only the top two bits of the second byte belong to the /10 prefix, so this covers fe80 to
    // febf; the next test takes fec0 to feff.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return false; // link-local
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0)
        return false; // site-local
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
        return false; // documentation
    return true;
}

}

bool is_public_address(const sockaddr* address)
{
    if (!address)
        return false;
    // The family decides which structure the pointer is read as, so the caller's storage must
    // really hold that one. Families other than IPv4 and IPv6 are never public.
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return is_public_v4(ntohl(v4->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return is_public_v6(v6->sin6_addr.s6_addr);
    }
    return false;
}

bool is_public_address_text(std::string_view text)
{
    // inet_pton needs a terminated string, which a view does not promise. It takes only plain
    // numeric forms: a host name, "127.1" or a bracketed IPv6 address gives false.
    std::string copy(text);
    sockaddr_in v4 {};
    if (inet_pton(AF_INET, copy.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return is_public_address(reinterpret_cast<const sockaddr*>(&v4));
    }
    sockaddr_in6 v6 {};
    if (inet_pton(AF_INET6, copy.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return is_public_address(reinterpret_cast<const sockaddr*>(&v6));
    }
    return false;
}

// "[::1]:8080, box:443" gives { "::1", 8080 } and { "box", 443 }. Order and duplicates are kept.
std::vector<PublicException> parse_public_exceptions(std::string_view list)
{
    std::vector<PublicException> entries;
    while (!list.empty()) {
        auto comma = list.find(',');
        auto item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        // The last colon separates the port, since an IPv6 host has colons of its own.
        auto colon = item.rfind(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        auto host = item.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        auto digits = item.substr(colon + 1);
        unsigned port = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The number must fill the whole rest of the item, so "80x" and "80 1" are dropped, as are
        // 0 and 65536. The host is tested again because "[]" is empty once its brackets are gone.
        if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535 || host.empty())
            continue;
        entries.push_back({ std::string(host), static_cast<std::uint16_t>(port) });
    }
    return entries;
}

// `address` must not be null. On failure `text` and `port` keep their old values.
bool address_text(const sockaddr* address, std::string& text, std::uint16_t& port)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer))
            return false;
        port = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer))
            return false;
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    text = buffer;
    return true;
}

std::vector<std::string> resolve_host(const std::string& host)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0)
        return addresses;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> found(raw, &freeaddrinfo);
    for (auto* entry = found.get(); entry; entry = entry->ai_next) {
        std::string text;
        std::uint16_t port = 0;
        if (address_text(entry->ai_addr, text, port)) {
            bool seen = false;
            // Compared as text, keeping the first occurrence, so the resolver's order survives.
            for (const auto& known : addresses)
                seen = seen || known == text;
            if (!seen)
                addresses.push_back(std::move(text));
        }
    }
    return addresses;
}

}
