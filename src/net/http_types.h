#pragma once

#include "net/public_address.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemra::net {

// Header fields in the order they were sent or received; names keep their spelling.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, its name compared without regard to case.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name);

struct RedirectPolicy {
    // Redirects followed before the transfer fails; 0 answers the 3xx itself.
    long max_redirects { 10 };
};

// A transfer slower than `bytes_per_second` for `duration` is given up as stalled.
struct LowSpeedLimit {
    long bytes_per_second { 1 };
    std::chrono::seconds duration { 30 };
};

struct HttpResponse;

// The body limit of a request that names none of its own.
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = std::size_t(64) << 20;

// One HTTP(S) request. Only the http and https schemes are spoken, for the first
// address and for every redirect target.
struct HttpRequest {
    std::string method { "GET" };
    std::string url;
    HeaderList headers;
    std::optional<std::string> body;
    RedirectPolicy redirects;
    // 0: libcurl's default connect time-out; the total time-out 0 means none.
    std::chrono::milliseconds connect_timeout { 0 };
    std::chrono::milliseconds total_timeout { 0 };
    std::optional<LowSpeedLimit> low_speed;
    // Empty: the client's default. A "User-Agent" entry in `headers` wins over both.
    std::string user_agent;
    // Offer and undo the content encodings libcurl knows. Off: no Accept-Encoding
    // is sent and the body arrives exactly as the server sent it.
    bool decode_content { true };
    // Check the server's certificate and name. Only stream media fetched for a
    // player is taken unchecked, as the players themselves take it.
    bool verify_peer { true };
    // The most body bytes the response may bring, counted after decoding and
    // whether kept or streamed. One more ends the transfer with
    // TransferFailure::TooLarge; a body is never handed over cut short.
    std::size_t max_body_bytes { DEFAULT_MAX_BODY_BYTES };
    // Reach only public addresses (see is_public_address), for the first
    // address and every redirect target: the client follows the redirects
    // itself, resolves each target's name and refuses it when any of its
    // addresses is not public; going direct, every socket is checked again as
    // it connects, so a name that resolves differently the second time gains
    // nothing. Through the proxy the names are checked the same way before
    // each hop. Never on a connection kept from an earlier request.
    // `public_exceptions` count as public (test set-ups).
    bool public_only { false };
    std::vector<PublicException> public_exceptions;

    // Set from any thread to end the transfer; it then fails with CANCELLED.
    std::stop_token stop;

    // Called once the final response's status and headers are known, before
    // the first body chunk.
    std::function<void(const HttpResponse& head)> on_head;
    // When set, asked as soon as the final response's head has arrived (also
    // before on_head): answering false ends the transfer there, before any of
    // the body is waited for, and it then fails with CANCELLED.
    std::function<bool(const HttpResponse& head)> keep_reading;
    // When set, body chunks go here as they arrive (already decoded from gzip or
    // brotli) instead of into HttpResponse::body; answering false ends the
    // transfer, which then fails with CANCELLED.
    std::function<bool(std::string_view chunk)> on_body;
};

struct HttpResponse {
    long status { 0 };
    std::string status_text; // the reason phrase as sent; empty over HTTP/2
    HeaderList headers;      // of the final response only
    std::string url;         // after redirects
    std::string body;        // empty when the request streamed its body

    bool ok() const { return status >= 200 && status < 300; }
    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

// Why a transfer gave no response: callers that answer each cause in its own
// words tell them apart by this.
enum class TransferFailure {
    None,
    Connect,   // name lookup, connection, TLS, or nothing received
    TimedOut,  // no response within the time limits
    Redirect,  // too many redirects
    NotPublic, // the address is not public, and the request allows only public ones
    Body,      // the response began, its body could not be read
    TooLarge,  // the body went past the request's max_body_bytes
    Cancelled,
    Other,
};

namespace texts {
inline constexpr const char* REQUEST_FAILED = "HTTP request failed: {}";
inline constexpr const char* CANCELLED = "HTTP request cancelled";
inline constexpr const char* BODY_TOO_LARGE = "Response body exceeds the limit of {}";
inline constexpr const char* NOT_PUBLIC = "{} is not a public address";
}

}
