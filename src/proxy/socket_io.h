#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::proxy {

// Blocking socket steps that give up when `stop_fd` becomes readable (the
// relay is closing) or when `timeout` passes without progress.
struct SocketWait {
    int stop_fd { -1 };
    std::chrono::milliseconds timeout { std::chrono::seconds(30) };
};

Result<void> send_all(int fd, std::string_view data, const SocketWait& wait);
Result<void> recv_exact(int fd, void* buffer, std::size_t size, const SocketWait& wait);
// Reads until the blank line that ends an HTTP head, at most `limit` bytes.
// What came after the head stays in `data` behind it; answers the head's size.
Result<std::size_t> read_head(int fd, std::string& data, std::size_t limit, const SocketWait& wait);

// A TCP connection to `host` (a name or an address) and `port`.
Result<UniqueFd> connect_tcp(const std::string& host, std::uint16_t port, const SocketWait& wait);

// Carries bytes both ways until both sides have finished or the stop fires.
void relay_both_ways(int a, int b, int stop_fd);

}
