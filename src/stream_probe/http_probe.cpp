/*
 * Judges a stream from one GET request, giving it a status, a latency and, when it is not alive, a
 * reason. Known placeholder addresses are answered before any network use. Otherwise the head
 * callback records the code and decides whether the body is worth reading, and the body callback
 * gathers the playlist text. After the transfer the recorded head is judged first, then the
 * playlist is searched for DRM key tags.
 */
#include "stream_probe/http_probe.h"

#include "core/ascii.h"
#include "core/redact.h"
#include "core/unicode_space.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace kemra::stream_probe {

namespace {

// Lower case, because they are searched for anywhere in a lowered address:
// "/Live/Video/BLACK.ts?x=1" matches.
constexpr std::array PLACEHOLDER_PATHS { "/video/black.ts", "/black.ts", "/blank.ts", "/video/blank.ts",
    "/placeholder.ts", "/video/placeholder.ts", "/null.ts", "/video/null.ts" };

bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

bool is_geoblock_status(long code)
{
    return code == 403 || code == 423 || code == 426 || code == 451;
}

// Bytes outside ASCII fail whether char is signed or not: they are either negative, so below 0x20,
// or above 0x7e.
bool is_printable_header_value(std::string_view value)
{
    return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// By the declared type first, else by the address's ending (query included).
bool is_hls_answer(const net::HttpResponse& head, std::string_view url)
{
    // A declared type that is missing, unprintable or of another kind does not rule out a
    // playlist; the address still decides, so "text/plain" at "/live.m3u8" counts as HLS.
    if (auto type = head.header("Content-Type"); type && is_printable_header_value(*type)
        && contains(ascii_lower(*type), "mpegurl"))
        return true;
    return ascii_lower(url).ends_with(".m3u8");
}

std::uint64_t milliseconds_since(std::chrono::steady_clock::time_point start)
{
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// What the answer's head decides before any body is read.
struct HeadVerdict {
    // Tells an HTTP answer, whatever its code, from a transfer that ended before a head arrived.
    bool seen { false };
    long code { 0 };
    std::uint64_t latency_ms { 0 };
    bool read_playlist { false };
};

std::string transport_failure_reason(const net::HttpClient& client, const Error& error)
{
    switch (client.last_failure()) {
    case net::TransferFailure::TimedOut:
        return "Request timed out";
    case net::TransferFailure::Connect:
        return "Connection refused or unreachable";
    default:
        return redact_text(error.message);
    }
}

}

void copy_http_outcome(const HttpProbeOutcome& http, ProbeResult& result)
{
    result.status = http.status;
    result.http_status = http.http_status;
    result.latency_ms = http.latency_ms;
    result.error_reason = http.error_reason;
}

std::string choose_user_agent(const std::optional<std::string>& user_agent)
{
    // Space is trimmed for the test alone; the agent is returned as given.
    if (user_agent && !trim_unicode_space(*user_agent).empty())
        return *user_agent;
    return std::string(DEFAULT_PROBE_USER_AGENT);
}

bool is_placeholder_stream_url(std::string_view url)
{
    auto lowered = ascii_lower(url);
    return std::any_of(PLACEHOLDER_PATHS.begin(), PLACEHOLDER_PATHS.end(), [&](std::string_view path) { return contains(lowered, path); });
}

std::optional<std::string> detect_hls_drm(std::string_view playlist)
{
    auto text = ascii_lower(playlist);
    // Without a key tag, a system's name elsewhere in the playlist does not count.
    if (!contains(text, "#ext-x-key") && !contains(text, "#ext-x-session-key"))
        return std::nullopt;
    if (contains(text, "com.widevine.alpha") || contains(text, "edef8ba9-79d6-4ace-a3c8-27dcd51d21ed"))
        return "Widevine";
    if (contains(text, "com.apple.streamingkeydelivery") || contains(text, "skd://"))
        return "FairPlay";
    if (contains(text, "playready") || contains(text, "9a04f079-9840-4286-ab92-e65be0885f95"))
        return "PlayReady";
    // Checked last, since FairPlay playlists commonly use METHOD=SAMPLE-AES too and would
    // otherwise lose the more exact name.
    if (contains(text, "sample-aes"))
        return "Sample-AES";
    return std::nullopt;
}

HttpProbeOutcome http_probe_stream(net::HttpClient& client, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, std::stop_token abort)
{
    HttpProbeOutcome outcome;
    outcome.url = url;
    if (is_placeholder_stream_url(url)) {
        outcome.status = status::PLACEHOLDER;
        outcome.error_reason = "Known placeholder stream";
        // No request is made, so the 200 is simply assigned and the latency stays empty.
        outcome.http_status = 200;
        return outcome;
    }

    auto start = std::chrono::steady_clock::now();
    HeadVerdict head;
    std::string playlist;

    net::HttpRequest request;
    request.url = url;
    request.headers = { { "User-Agent", choose_user_agent(user_agent) }, { "Accept", "*/*" }, { "Connection", "close" } };
    request.redirects.max_redirects = PROBE_MAX_REDIRECTS;
    // The conversion drops fractions of a millisecond: 0.0004 s becomes 0 ms, which is raised to
    // 1.
    request.total_timeout = std::max(whole_milliseconds(timeout), std::chrono::milliseconds(1));
    request.decode_content = false;
    request.stop = abort;
    // The head is stored before the transfer can be cut off, so a refused body or a later failure
    // does not lose the code and latency.
    request.keep_reading = [&](const net::HttpResponse& response) {
        head.seen = true;
        head.code = response.status;
        head.latency_ms = milliseconds_since(start);
        bool may_be_alive = (response.status >= 200 && response.status < 300) || response.status == 302;
        head.read_playlist = may_be_alive && is_hls_answer(response, url);
        return head.read_playlist;
    };
    request.max_body_bytes = MAX_PLAYLIST_BYTES;
    request.on_body = [&](std::string_view chunk) {
        playlist.append(chunk);
        return true;
    };

    auto answer = client.perform(request);
    if (!head.seen && answer) {
        // A head libcurl never showed as such; judge the whole answer.
        head = { true, answer.value().status, milliseconds_since(start), false };
    }
    // An answer would have set head.seen just above, so here `answer` holds an error and error()
    // may be read.
    if (!head.seen) {
        outcome.latency_ms = milliseconds_since(start);
        outcome.status = status::DEAD;
        outcome.error_reason = transport_failure_reason(client, answer.error());
        return outcome;
    }

    outcome.latency_ms = head.latency_ms;
    // Clamping keeps the narrowing cast from wrapping: 70000 becomes 65535, not 4464.
    outcome.http_status = static_cast<std::uint16_t>(std::clamp(head.code, 0L, 65535L));
    // Comes before the general range test, which would report a 403 as dead.
    if (is_geoblock_status(head.code)) {
        outcome.status = status::GEOBLOCKED;
        outcome.error_reason = fmt::format("HTTP {} Geoblocked/Forbidden", head.code);
        return outcome;
    }
    if (!((head.code >= 200 && head.code < 300) || head.code == 302)) {
        outcome.status = status::DEAD;
        outcome.error_reason = fmt::format("HTTP Error {}", head.code);
        return outcome;
    }
    outcome.status = status::ALIVE;
    // A playlist that could not be read whole (or was larger than its limit)
    // still answered: alive.
    if (!head.read_playlist || !answer)
        return outcome;
    if (auto system = detect_hls_drm(playlist)) {
        outcome.status = status::DRM;
        outcome.error_reason = fmt::format("DRM Protected ({})", *system);
    }
    return outcome;
}

}
