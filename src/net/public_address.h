#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace kemra::net {

// Whether an address may be reached by a request limited to public addresses:
// loopback, private (including shared and unique-local), link-local, multicast,
// unspecified and reserved addresses are not. An IPv6 address that carries an
// IPv4 one (mapped, compatible, NAT64, 6to4) is judged by the IPv4 address.
bool is_public_address(const sockaddr* address);
// The same for an address in text form; false when the text is no address.
bool is_public_address_text(std::string_view text);

// One address and port a test declares public ("host:port"; the host may be a
// name, an IPv4 address or a bracketed IPv6 address).
struct PublicException {
    std::string host;
    std::uint16_t port { 0 };
};
// The entries of a comma-separated "host:port" list; malformed ones are left out.
std::vector<PublicException> parse_public_exceptions(std::string_view list);

// The numeric addresses (text) a host name resolves to; empty when it resolves to none.
std::vector<std::string> resolve_host(const std::string& host);

// The numeric form and port of a socket address: "127.0.0.1", 8080.
bool address_text(const sockaddr* address, std::string& text, std::uint16_t& port);

}
