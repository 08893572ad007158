/*
 * Sorts a host text into address literal, DNS name or neither, trying the literal first. The
 * system's inet_pton decides what an address is; DNS names are checked by their syntax alone, with
 * no lookup.
 */
#include "dravik/server_name.h"

#include <arpa/inet.h>


namespace dravik {

namespace {

bool is_ip_literal(const std::string& host)
{
    if (host.find('\0') != std::string::npos)
        return false;
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}

bool is_valid_dns_name(std::string_view host)
{
    // One final dot is dropped; "a.." still leaves "a.", whose last label is empty.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253)
        return false;
    bool last_all_digits = false;
    std::size_t start = 0;
    // start may equal the size, so that the empty label after a trailing dot is seen and refused.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        bool all_digits = true;
        for (char c : label) {
            bool digit = c >= '0' && c <= '9';
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!digit && !letter && c != '-')
                return false;
            all_digits = all_digits && digit;
        }
        last_all_digits = all_digits;
        start = end + 1;
    }
    return !last_all_digits;
}

std::variant<DnsName, IpAddressName, InvalidServerName> server_name_of(std::string_view host)
{
    std::string text(host);
    if (is_ip_literal(text))
        return IpAddressName { text };
    if (is_valid_dns_name(host))
        return DnsName { text };
    return InvalidServerName {};
}

}
