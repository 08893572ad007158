#pragma once

#include "core/result.h"
#include "net/http_client.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kemra::sync_provider {

inline constexpr const char* DEFAULT_USER_AGENT = "VLC/3.0.18 LibVLC/3.0.18";

// Limits that keep a stalled or runaway provider from holding a sync forever.
struct ProviderHttpOptions {
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(15) };
    std::chrono::milliseconds total_timeout { std::chrono::minutes(5) };
    std::chrono::seconds stall_limit { 30 }; // no byte for this long ends the transfer
    std::size_t max_body_bytes = std::size_t(512) << 20;
};

// The user agent a source asks for, or the default when it is missing or blank.
std::string effective_user_agent(const std::optional<std::string>& user_agent);

struct ProviderAnswer {
    std::string body;
    std::optional<std::string> content_type;
};

// Why a fetch failed: the request could not be made, the status was 400-599,
// or the body broke off. `cause` never holds the URL or its credentials.
struct FetchFailure {
    enum class Kind { Connect, Status, Read } kind;
    std::string cause;
    bool timed_out = false; // a time-out or the stall limit ended the request
};

// One GET with the source's user agent; the whole body is kept. `on_piece`,
// when set, also sees each piece of the body as it arrives.
using BodyPieces = std::function<void(std::string_view piece)>;
std::variant<ProviderAnswer, FetchFailure> fetch_answer(net::HttpClient& client, const std::string& url,
    const std::string& user_agent, const ProviderHttpOptions& options, const BodyPieces& on_piece = {});

}
