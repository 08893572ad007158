/*
 * Decides whether a stream URL is an HLS playlist or a direct stream, and keeps the reason with
 * the answer. The checks run from cheap to costly: the URL's path, then its scheme, and only then
 * one small HTTP request, judged by its Content-Type and after that by the start of the body. A
 * probe that gets no response head settles on direct instead of returning an error. The text
 * helpers turn the result into one readable line.
 */
#include "dvr/recorder/stream_classification.h"

#include "core/ascii.h"
#include "core/log.h"
#include "core/unicode_space.h"
#include "dvr/logger.h"
#include "dvr/recorder/stream_url_mask.h"
#include "net/http_client.h"

#include <fmt/format.h>

#include <cstdio>

namespace kemra::dvr {

std::string_view stream_type_text(StreamType type)
{
    return type == StreamType::Hls ? "hls" : "direct";
}

std::string_view classification_reason_text(ClassificationReason reason)
{
    switch (reason) {
    case ClassificationReason::UrlExtension:
        return "url-extension";
    case ClassificationReason::ContentType:
        return "content-type";
    case ClassificationReason::PlaylistHeader:
        return "playlist-header";
    case ClassificationReason::NotHttp:
        return "not-http";
    // Shares the return after the switch, which also covers a value outside the enum.
    case ClassificationReason::ProbeFailed:
        break;
    }
    return "probe-failed";
}

std::string format_stream_classification(const StreamClassification& classification)
{
    std::string detail = classification.detail;
    // Zero stands for no probe, or one under a millisecond, and is left out. With 120 and the
    // detail "x", an HLS answer by content type reads "hls via content-type (x, 120ms)".
    if (classification.elapsed_ms != 0) {
        if (!detail.empty())
            detail += ", ";
        detail += fmt::format("{}ms", classification.elapsed_ms);
    }
    auto text = fmt::format("{} via {}", stream_type_text(classification.stream_type),
        classification_reason_text(classification.reason));
    if (!detail.empty())
        text += fmt::format(" ({})", detail);
    return text;
}

// The text becomes the classification's detail and the bool is true for a playlist; none means the
// URL settles nothing.
std::optional<std::pair<std::string, bool>> url_stream_hint(std::string_view url)
{
    // Query and fragment are cut first, so "/live.ts?next=a.m3u8" is judged as "/live.ts", a
    // direct stream.
    auto lowered = ascii_lower(url.substr(0, url.find_first_of("?#")));
    // Matched anywhere in the path and before the endings below, so "/list.m3u8/1.ts" counts as a
    // playlist.
    if (lowered.find(".m3u8") != std::string::npos)
        return std::pair<std::string, bool>("path contains .m3u8", true);
    for (std::string_view extension : { ".ts", ".mp4", ".mkv", ".avi", ".mov", ".flv", ".mpg", ".mpeg", ".webm",
             ".m4v", ".m4s", ".aac", ".mp3", ".ogg", ".wav" }) {
        if (lowered.ends_with(extension))
            return std::pair<std::string, bool>(fmt::format("path ends with {}", extension), false);
    }
    return std::nullopt;
}

namespace {

// The probe reads a playlist's first line at most; a server that ignores the
// Range header still cannot send more than this.
constexpr std::size_t PROBE_MAX_BODY_BYTES = 64 * 1024;

std::string visible_ascii_lower(std::string_view value)
{
    for (char c : value) {
        // Bytes from 0x80 up are rejected whether char is signed (negative, so below 0x20) or
        // unsigned (above 0x7E). One bad byte empties the whole value.
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return {};
    }
    return ascii_lower(value);
}

StreamClassification probe(std::string_view url, std::string_view user_agent, std::chrono::milliseconds timeout)
{
    logger()->debug("[DVR Recorder] URL gives no stream type hint, probing the stream...");
    auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    auto failed = [&](std::string detail) {
        logger()->debug("[DVR Recorder] Stream probe failed ({}), assuming a direct stream", detail);
        return StreamClassification { StreamType::Direct, ClassificationReason::ProbeFailed, std::move(detail), elapsed() };
    };

    auto client = net::HttpClient::create({ .user_agent = std::string(user_agent) });
    if (!client)
        return failed(fmt::format("http client unavailable: {}", client.error().message));

    // Equals the Range header below, whose 0-2047 includes both ends; the "first 2KB" detail text
    // relies on it too.
    constexpr std::size_t WANTED = 2048;
    std::optional<std::string> content_type;
    bool headed = false;
    std::string body;
    net::HttpRequest request;
    request.url = std::string(url);
    request.user_agent = std::string(user_agent);
    request.headers = { { "Range", "bytes=0-2047" } };
    request.total_timeout = timeout;
    request.decode_content = false;
    request.max_body_bytes = PROBE_MAX_BODY_BYTES;
    // The body callback dereferences content_type, so this must run before the first chunk. A
    // missing header is stored as empty text, not as none.
    request.on_head = [&](const net::HttpResponse& head) {
        headed = true;
        auto value = head.header("Content-Type");
        content_type = visible_ascii_lower(value ? *value : std::string_view());
    };
    request.on_body = [&](std::string_view chunk) {
        body.append(chunk);
        // A playlist decision needs its header only; a Content-Type that
        // already names one needs no body at all.
        return body.size() < WANTED && content_type->find("mpegurl") == std::string::npos;
    };
    auto response = client.value().perform(request);
    // Tests for a head, not for a successful response: a transfer that breaks off later is still
    // judged by the bytes that arrived.
    if (!headed) {
        auto message = response ? std::string() : response.error().message;
        // The 50 ms of slack words a failure near the limit as a timeout: with 5000 ms, one at
        // 4950 ms counts whatever its message says.
        bool timed_out = elapsed() + 50 >= static_cast<std::uint64_t>(timeout.count())
            || message.find("imed out") != std::string::npos || message.find("Timeout") != std::string::npos;
        return failed(timed_out ? fmt::format("probe timed out after {}s", static_cast<double>(timeout.count()) / 1000.0)
                                : fmt::format("probe request failed: {}", mask_urls_in_text(message)));
    }
    const auto& type = *content_type;
    if (type.find("mpegurl") != std::string::npos)
        return { StreamType::Hls, ClassificationReason::ContentType, fmt::format("content-type '{}'", type), elapsed() };

    // Invalid bytes cannot be white space nor part of the header, so the raw
    // bytes answer what their decoded text would.
    auto start = std::string_view(body);
    // Each round drops one leading space until the length is zero, so blank lines before the
    // header do not hide it.
    while (auto space = leading_unicode_space(start))
        start.remove_prefix(space);
    StreamClassification result;
    // Names the check that decided, so it is also the reason when the header is absent or the body
    // empty.
    result.reason = ClassificationReason::PlaylistHeader;
    if (start.starts_with("#EXTM3U")) {
        result.stream_type = StreamType::Hls;
        result.detail = fmt::format("content-type '{}', body starts with #EXTM3U", type);
        logger()->debug("[DVR Recorder] Stream probe: playlist");
    } else {
        result.stream_type = StreamType::Direct;
        result.detail = fmt::format("content-type '{}', no #EXTM3U in the first 2KB", type);
        logger()->debug("[DVR Recorder] Stream probe: not a playlist ({})", result.detail);
    }
    result.elapsed_ms = elapsed();
    return result;
}

}

StreamClassification classify_stream(std::string_view url, std::string_view user_agent, std::chrono::milliseconds probe_timeout)
{
    if (auto hint = url_stream_hint(url))
        return { hint->second ? StreamType::Hls : StreamType::Direct, ClassificationReason::UrlExtension,
            std::move(hint->first), 0 };
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return { StreamType::Direct, ClassificationReason::NotHttp, "not an http(s) URL", 0 };
    return probe(url, user_agent, probe_timeout);
}

}
