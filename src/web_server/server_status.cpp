/*
 * Builds the status answer, with its pairing addresses, from plain values and turns it into JSON.
 */
#include "web_server/server_status.h"

#include <fmt/format.h>

namespace kemra::web_server {

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";

std::string pairing_url(const std::string& host, std::uint16_t port, const std::string& token)
{
    return fmt::format("http://{}:{}/remote?token={}", host, port, token);
}

}

RemoteServerStatus make_status(bool running, std::uint16_t port, std::string local_ip, std::size_t clients, std::string token)
{
    RemoteServerStatus status;
    status.running = running;
    status.port = port;
    status.remote_url = pairing_url(local_ip, port, token);
    if (local_ip != LOOPBACK)
        status.all_urls.push_back(status.remote_url);
    status.all_urls.push_back(pairing_url(LOOPBACK, port, token));
    // The address and the token are moved only now, after the last URL that needs them is built;
    // moving them earlier would put emptied strings into the links.
    status.local_ip = std::move(local_ip);
    status.connected_clients = clients;
    status.token = std::move(token);
    return status;
}

Json to_json(const RemoteServerStatus& status)
{
    return Json {
        { "running", status.running },
        { "port", status.port },
        { "local_ip", status.local_ip },
        { "remote_url", status.remote_url },
        { "all_urls", status.all_urls },
        { "connected_clients", status.connected_clients },
        { "token", status.token },
    };
}

}
