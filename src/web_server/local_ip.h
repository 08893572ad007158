#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::web_server {

// Which local address the system would send from to reach a target. A UDP
// socket connected to the target answers that without sending anything.
class LocalRouteProbe {
public:
    virtual ~LocalRouteProbe() = default;
    // Dotted decimal, or nothing when there is no route or a step fails.
    virtual std::optional<std::string> source_address_towards(std::string_view ipv4, std::uint16_t port) = 0;
};

class UdpRouteProbe final : public LocalRouteProbe {
public:
    std::optional<std::string> source_address_towards(std::string_view ipv4, std::uint16_t port) override;
};

// The computer's address on the local network, "127.0.0.1" when none is found.
std::string detect_local_ip(LocalRouteProbe& probe);

}
