#pragma once

#include "net/http_client.h"
#include "stream_probe/probe_records.h"
#include "stream_probe/probe_timing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kemra::stream_probe {

inline constexpr std::string_view DEFAULT_PROBE_USER_AGENT = "VLC/3.0.18 LibVLC/3.0.18";

// A playlist body is read up to this; a longer one counts as a failed read
// (the stream stays "alive"), so an endless ".m3u8" cannot fill memory.
inline constexpr std::size_t MAX_PLAYLIST_BYTES = 2 * 1024 * 1024;

// Redirects a probe request follows.
inline constexpr long PROBE_MAX_REDIRECTS = 10;

namespace status {
inline constexpr const char* ALIVE = "alive";
inline constexpr const char* DEAD = "dead";
inline constexpr const char* GEOBLOCKED = "geoblocked";
inline constexpr const char* DRM = "drm";
inline constexpr const char* PLACEHOLDER = "placeholder";
}

struct HttpProbeOutcome {
    std::optional<std::uint64_t> latency_ms; // to the response head, or to the failure
    std::string status;
    std::string url;
    std::optional<std::string> error_reason; // absent when alive
    std::optional<std::uint16_t> http_status;
};

// The HTTP probe's verdict into a result.
void copy_http_outcome(const HttpProbeOutcome& http, ProbeResult& result);

// The caller's user agent unless it is missing or only white space.
std::string choose_user_agent(const std::optional<std::string>& user_agent);

// Known stand-in streams, judged on the address alone.
bool is_placeholder_stream_url(std::string_view url);

// The DRM system an HLS playlist names in a key tag: "Widevine", "FairPlay",
// "PlayReady", "Sample-AES", or none (plain AES-128 too).
std::optional<std::string> detect_hls_drm(std::string_view playlist);

// One GET that judges the stream. Only an HLS playlist's body is read; any
// other answer ends at its head. Never fails: a failure is an outcome.
// `abort` ends the transfer at once (the host is quitting).
HttpProbeOutcome http_probe_stream(net::HttpClient& client, const std::string& url,
    const std::optional<std::string>& user_agent, Seconds timeout, std::stop_token abort = {});

}
