/*
 * Converts probe records between JSON and C++ structs. Incoming options and channels pass through
 * the decode functions, which stop at the first bad key and return an error; the from_json
 * overloads wrap them and throw instead. Outgoing results, progress, summaries and FFmpeg status
 * are built key by key, with absent or non-finite values written as null so the set of keys stays
 * the same.
 */
#include "stream_probe/probe_records.h"

#include "core/json_decode.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace kemra::stream_probe {

namespace {

Error not_an_object(const Json& value)
{
    return Error::format("invalid type: {}, expected an object", value.type_name());
}

// Leaves `into` as it is when the key is missing.
template <typename T>
Result<void> read_key(const Json& object, std::string_view key, T& into)
{
    auto found = object.find(key);
    if (found == object.end())
        return {};
    auto decoded = decode_json<T>(*found);
    if (!decoded)
        return Error::format("{}: {}", key, decoded.error().message);
    // Written after decoding has succeeded, so a failed read keeps the earlier value too.
    into = decoded.release_value();
    return {};
}

template <typename T>
Result<void> read_required(const Json& object, std::string_view key, T& into)
{
    // Checks presence alone; a present value that does not decode gets read_key's message instead.
    if (!object.contains(key))
        return Error::format("missing field `{}`", key);
    return read_key(object, key, into);
}

// Null and a missing key both mean none.
Result<void> read_optional_text(const Json& object, std::string_view key, std::optional<std::string>& into)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        // Unlike read_key, a missing key clears what was there.
        into.reset();
        return {};
    }
    std::string text;
    KEMRA_TRY(read_key(object, key, text));
    into = std::move(text);
    return {};
}

template <typename T>
Json optional_json(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// NaN and infinities have no JSON form.
Json number_json(double value)
{
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Chosen over the template for optional doubles, as a plain function wins an equal match; fps
// therefore gets the finite check.
Json optional_json(const std::optional<double>& value)
{
    return value ? number_json(*value) : Json(nullptr);
}

}

Result<ProbeOptions> decode_probe_options(const Json& value)
{
    if (!value.is_object())
        return not_an_object(value);
    // Starts from the struct's defaults, so {"concurrency": 12} yields 12 with timeout_secs 8.0,
    // max_retries 0 and auto_save_badges true. Ranges are not checked here.
    ProbeOptions options;
    KEMRA_TRY(read_key(value, "concurrency", options.concurrency));
    KEMRA_TRY(read_key(value, "timeout_secs", options.timeout_secs));
    KEMRA_TRY(read_key(value, "max_retries", options.max_retries));
    KEMRA_TRY(read_key(value, "capture_screenshots", options.capture_screenshots));
    KEMRA_TRY(read_optional_text(value, "screenshots_dir", options.screenshots_dir));
    KEMRA_TRY(read_key(value, "measure_bitrate", options.measure_bitrate));
    KEMRA_TRY(read_key(value, "bitrate_sample_secs", options.bitrate_sample_secs));
    KEMRA_TRY(read_key(value, "auto_save_badges", options.auto_save_badges));
    return options;
}

Result<ProbeChannelInput> decode_probe_channel(const Json& value)
{
    if (!value.is_object())
        return not_an_object(value);
    // The first four keys must be present: if "url" alone is left out, the record fails with
    // "missing field `url`". The three optional texts may be absent or null.
    ProbeChannelInput channel;
    KEMRA_TRY(read_required(value, "stream_id", channel.stream_id));
    KEMRA_TRY(read_required(value, "source_id", channel.source_id));
    KEMRA_TRY(read_required(value, "name", channel.name));
    KEMRA_TRY(read_required(value, "url", channel.url));
    KEMRA_TRY(read_optional_text(value, "category_id", channel.category_id));
    KEMRA_TRY(read_optional_text(value, "category_name", channel.category_name));
    KEMRA_TRY(read_optional_text(value, "user_agent", channel.user_agent));
    return channel;
}

void from_json(const Json& value, ProbeOptions& options)
{
    auto decoded = decode_probe_options(value);
    // Throwing before the assignment leaves `options` as the caller had it.
    if (!decoded)
        throw std::invalid_argument(decoded.error().message);
    options = decoded.release_value();
}

void from_json(const Json& value, ProbeChannelInput& channel)
{
    auto decoded = decode_probe_channel(value);
    // As with the options, a failed decode leaves `channel` unchanged.
    if (!decoded)
        throw std::invalid_argument(decoded.error().message);
    channel = decoded.release_value();
}

// Nothing is derived from the struct, so a field added to ProbeResult needs its own entry here.
// For a stream that failed at the HTTP step, the video and audio keys are still present, as null.
Json to_json(const ProbeResult& result)
{
    return Json {
        { "stream_id", result.stream_id },
        { "source_id", result.source_id },
        { "name", result.name },
        { "url", result.url },
        { "category_id", optional_json(result.category_id) },
        { "category_name", optional_json(result.category_name) },
        { "status", result.status },
        { "http_status", optional_json(result.http_status) },
        { "latency_ms", optional_json(result.latency_ms) },
        { "resolution", optional_json(result.resolution) },
        { "width", optional_json(result.width) },
        { "height", optional_json(result.height) },
        { "fps", optional_json(result.fps) },
        { "video_codec", optional_json(result.video_codec) },
        { "hdr_format", optional_json(result.hdr_format) },
        { "audio_codec", optional_json(result.audio_codec) },
        { "audio_channels", optional_json(result.audio_channels) },
        { "quality_label", optional_json(result.quality_label) },
        { "bitrate_kbps", optional_json(result.bitrate_kbps) },
        { "video_bitrate_kbps", optional_json(result.video_bitrate_kbps) },
        { "audio_bitrate_kbps", optional_json(result.audio_bitrate_kbps) },
        { "screenshot_path", optional_json(result.screenshot_path) },
        { "error_reason", optional_json(result.error_reason) },
    };
}

// channels_per_sec is a plain double and needs number_json named explicitly; an infinite rate, as
// from dividing by zero elapsed time, becomes null.
Json to_json(const ProbeProgress& progress)
{
    return Json {
        { "current", progress.current },
        { "total", progress.total },
        { "alive", progress.alive },
        { "dead", progress.dead },
        { "geoblocked", progress.geoblocked },
        { "drm", progress.drm },
        { "placeholder", progress.placeholder },
        { "channels_per_sec", number_json(progress.channels_per_sec) },
        { "elapsed_ms", progress.elapsed_ms },
        { "eta_secs", optional_json(progress.eta_secs) },
        { "active_stream_name", optional_json(progress.active_stream_name) },
    };
}

// A null avg_latency_ms means there is no average, which a reader can tell from a real 0.
Json to_json(const ProbeSummary& summary)
{
    return Json {
        { "total", summary.total },
        { "alive", summary.alive },
        { "dead", summary.dead },
        { "geoblocked", summary.geoblocked },
        { "drm", summary.drm },
        { "placeholder", summary.placeholder },
        { "quality_4k", summary.quality_4k },
        { "quality_1080p", summary.quality_1080p },
        { "quality_720p", summary.quality_720p },
        { "quality_sd", summary.quality_sd },
        { "avg_latency_ms", optional_json(summary.avg_latency_ms) },
        { "elapsed_ms", summary.elapsed_ms },
        { "health_score", number_json(summary.health_score) },
    };
}

// With check_ffmpeg_status, a path with a null version means the binary was given but did not
// pass; both null mean no binary was given.
Json to_json(const FfmpegStatus& status)
{
    return Json {
        { "available", status.available },
        { "binary_path", optional_json(status.binary_path) },
        { "version", optional_json(status.version) },
    };
}

}
