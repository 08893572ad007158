#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::web_server {

// The query of a request target as a map, percent-decoded ('+' is a space);
// nothing when an escape is malformed.
std::optional<std::map<std::string, std::string>> parse_query(std::string_view target);

// The path of a request target, without its query.
std::string_view target_path(std::string_view target);

// A browser names the page that opened a socket in Origin: only our own page,
// served from the same host and port, may talk to the server. A request
// without Origin (not a browser page) passes.
bool origin_allowed(std::optional<std::string_view> origin, std::string_view host);

// Guessing the token from one address: after `max_failures` refused upgrades
// within `window`, that address is refused for `block_for`.
class FailedUpgradeLimiter {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t max_failures { 10 };
        Clock::duration window { std::chrono::minutes(1) };
        Clock::duration block_for { std::chrono::minutes(1) };
    };

    FailedUpgradeLimiter() = default;
    explicit FailedUpgradeLimiter(Limits limits)
        : m_limits(limits)
    {
    }

    bool blocked(const std::string& address, Clock::time_point now);
    void record_failure(const std::string& address, Clock::time_point now);

private:
    struct Record {
        std::deque<Clock::time_point> failures; // within the window, oldest first
        std::optional<Clock::time_point> blocked_until;
    };

    void forget_stale(Clock::time_point now);

    Limits m_limits;
    std::map<std::string, Record> m_records;
};

}
