#pragma once

#include "core/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kemra::web_server {

inline constexpr std::uint16_t DEFAULT_REMOTE_PORT = 11470;

// What web_serve_start and web_serve_status answer; the pairing screen draws
// its address and QR code from it.
struct RemoteServerStatus {
    bool running { false };
    std::uint16_t port { DEFAULT_REMOTE_PORT };
    std::string local_ip;
    std::string remote_url;
    std::vector<std::string> all_urls;
    std::size_t connected_clients { 0 };
    std::string token;
};

// The status for these values: the pairing address for the local address and
// for loopback (the loopback one last, and alone when no LAN address exists).
RemoteServerStatus make_status(bool running, std::uint16_t port, std::string local_ip, std::size_t clients, std::string token);

Json to_json(const RemoteServerStatus& status);

}
