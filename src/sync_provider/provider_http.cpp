/*
 * Fetches a provider's URL with one GET and returns either the whole body or a typed failure.
 * fetch_answer hangs two callbacks on the request: the one for the head reserves the body buffer
 * and may start a prefault of its pages, the one for the body appends each chunk and tells the
 * prefault how far it has come. Once perform returns, the outcome is sorted into failure kinds,
 * worded by the small helpers above it.
 */
#include "sync_provider/provider_http.h"

#include "core/prefault_ahead.h"
#include "core/redact.h"
#include "sync_provider/unicode.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <system_error>

namespace kemra::sync_provider {

namespace {

// A large answer's buffer is made resident ahead of the download, at most
// this far beyond what has arrived, should the announced length be a lie.
constexpr std::size_t PREFAULT_FROM_BYTES = std::size_t(4) << 20;
constexpr std::size_t PREFAULT_AHEAD_BYTES = std::size_t(16) << 20;

std::string_view canonical_reason(long status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

// fetch_answer passes only 400 to 599, so below 500 means client. A 404 without status text gives
// "HTTP status client error (404 Not Found)"; a code the table lacks, such as 418, gives "HTTP
// status client error (418)".
std::string status_cause(const net::HttpResponse& response)
{
    std::string_view reason = response.status_text.empty() ? canonical_reason(response.status) : std::string_view(response.status_text);
    auto kind = response.status < 500 ? "client" : "server";
    if (reason.empty())
        return fmt::format("HTTP status {} error ({})", kind, response.status);
    return fmt::format("HTTP status {} error ({} {})", kind, response.status, reason);
}

// The client's text without its own leading phrase, credentials removed.
std::string transfer_cause(const Error& error)
{
    std::string_view text = error.message;
    constexpr std::string_view PREFIX = "HTTP request failed: ";
    if (text.starts_with(PREFIX))
        text.remove_prefix(PREFIX.size());
    return redact_text(text);
}

}

std::string effective_user_agent(const std::optional<std::string>& user_agent)
{
    // Only the blank test trims; an accepted value is returned with its spaces.
    if (user_agent && !trim(*user_agent).empty())
        return *user_agent;
    return DEFAULT_USER_AGENT;
}

std::variant<ProviderAnswer, FetchFailure> fetch_answer(net::HttpClient& client, const std::string& url,
    const std::string& user_agent, const ProviderHttpOptions& options, const BodyPieces& on_piece)
{
    ProviderAnswer answer;
    bool head_seen = false;
    std::optional<PrefaultAhead> prefault;
    net::HttpRequest request;
    request.url = url;
    request.user_agent = user_agent;
    request.connect_timeout = options.connect_timeout;
    request.total_timeout = options.total_timeout;
    request.low_speed = net::LowSpeedLimit { 1, options.stall_limit };
    request.max_body_bytes = options.max_body_bytes;
    request.on_head = [&](const net::HttpResponse& head) {
        head_seen = true;
        // The reserve below may move the buffer, so a prefault left from an earlier head has to
        // end first.
        prefault.reset();
        if (auto length = head.header("Content-Length")) {
            std::size_t size = 0;
            auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), size);
            // A length that does not parse or exceeds the limit is ignored, and the body then
            // grows as it arrives.
            if (error == std::errc() && size <= options.max_body_bytes) {
                answer.body.reserve(size + 64); // room for the JSON reader's padding
                if (size >= PREFAULT_FROM_BYTES) {
                    try {
                        prefault.emplace(answer.body.data(), size, PREFAULT_AHEAD_BYTES);
                    } catch (const std::system_error&) {
                        // No thread for it: the download faults its pages in itself.
                    }
                }
            }
        }
    };
    request.on_body = [&](std::string_view chunk) {
        // More than announced moves the buffer: the pages ahead are no longer its.
        if (prefault && answer.body.size() + chunk.size() > answer.body.capacity())
            prefault.reset();
        answer.body.append(chunk);
        if (prefault)
            prefault->written(answer.body.size());
        if (on_piece)
            on_piece(chunk);
        return true;
    };

    auto response = client.perform(request);
    prefault.reset();
    // Tested before the general error case so that the size limit gets its own message. The shift
    // turns bytes into MiB: a limit of 512 << 20 is shown as 512.
    if (client.last_failure() == net::TransferFailure::TooLarge)
        return FetchFailure { FetchFailure::Kind::Read, fmt::format("the answer is larger than {} MiB", options.max_body_bytes >> 20) };
    if (!response) {
        // Before the head has arrived even a time-out counts as Connect; after it, the body broke
        // off.
        auto kind = head_seen ? FetchFailure::Kind::Read : FetchFailure::Kind::Connect;
        auto cause = transfer_cause(response.error());
        // Judged by the wording of the cause, so it relies on these phrases in the client's
        // message, and it has to precede the move of cause.
        bool timed_out = cause.find("timed out") != std::string::npos || cause.find("too slow") != std::string::npos;
        return FetchFailure { kind, std::move(cause), timed_out };
    }
    // Statuses outside this range, 3xx included, are returned as answers. Within it, the body
    // received is discarded.
    if (response.value().status >= 400 && response.value().status <= 599)
        return FetchFailure { FetchFailure::Kind::Status, status_cause(response.value()) };
    if (auto type = response.value().header("Content-Type"))
        answer.content_type = std::string(*type);
    return answer;
}

}
