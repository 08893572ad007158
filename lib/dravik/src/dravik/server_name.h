#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace dravik {

struct DnsName {
    std::string name;
};
struct IpAddressName {
    std::string address;
};
struct InvalidServerName { };

// How a host text names the TLS peer: a DNS name (sent as SNI), an IPv4 or
// IPv6 address literal (never sent), or neither.
std::variant<DnsName, IpAddressName, InvalidServerName> server_name_of(std::string_view host);

// Letters, digits and inner hyphens in labels of 1 to 63 bytes, at most 253
// bytes in all, an optional final dot; the last label is not all digits, so a
// short address form such as "127.1" is no DNS name.
bool is_valid_dns_name(std::string_view host);

}
