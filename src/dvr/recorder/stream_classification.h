#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kemra::dvr {

enum class StreamType { Hls, Direct };
enum class ClassificationReason { UrlExtension, ContentType, PlaylistHeader, NotHttp, ProbeFailed };

std::string_view stream_type_text(StreamType type);           // "hls", "direct"
std::string_view classification_reason_text(ClassificationReason reason);

struct StreamClassification {
    StreamType stream_type = StreamType::Direct;
    ClassificationReason reason = ClassificationReason::ProbeFailed;
    std::string detail;
    std::uint64_t elapsed_ms = 0;

    bool operator==(const StreamClassification&) const = default;
};

// "hls via content-type (content-type '...', 212ms)".
std::string format_stream_classification(const StreamClassification& classification);

// What the URL's path alone says: (detail, is HLS), or none.
std::optional<std::pair<std::string, bool>> url_stream_hint(std::string_view url);

inline constexpr std::chrono::milliseconds STREAM_PROBE_TIMEOUT { 4000 };

// The URL's hint, else not-http, else a ranged GET of the first 2 KiB with the
// user agent. Never fails: a probe that fails gives a direct stream.
StreamClassification classify_stream(
    std::string_view url, std::string_view user_agent, std::chrono::milliseconds probe_timeout = STREAM_PROBE_TIMEOUT);

}
