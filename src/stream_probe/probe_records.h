#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kemra::stream_probe {

// The scan options as the page sends them; the scan clamps them (ScanParameters).
struct ProbeOptions {
    std::uint64_t concurrency { 6 };
    double timeout_secs { 8.0 };
    std::uint64_t max_retries { 0 };
    bool capture_screenshots { false }; // accepted; scans take no screenshots
    std::optional<std::string> screenshots_dir;
    bool measure_bitrate { false };
    double bitrate_sample_secs { 8.0 };
    bool auto_save_badges { true }; // the page's own switch, carried only
};

// One channel handed to a scan.
struct ProbeChannelInput {
    std::string stream_id;
    std::string source_id;
    std::string name;
    std::string url;
    std::optional<std::string> category_id;
    std::optional<std::string> category_name;
    std::optional<std::string> user_agent;
};

// One probed channel.
struct ProbeResult {
    std::string stream_id;
    std::string source_id;
    std::string name;
    std::string url;
    std::optional<std::string> category_id;
    std::optional<std::string> category_name;
    std::string status;
    std::optional<std::uint16_t> http_status;
    std::optional<std::uint64_t> latency_ms;
    std::optional<std::string> resolution;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<double> fps;
    std::optional<std::string> video_codec;
    std::optional<std::string> hdr_format;
    std::optional<std::string> audio_codec;
    std::optional<std::string> audio_channels;
    std::optional<std::string> quality_label;
    std::optional<std::uint32_t> bitrate_kbps;
    std::optional<std::uint32_t> video_bitrate_kbps;
    std::optional<std::uint32_t> audio_bitrate_kbps;
    std::optional<std::string> screenshot_path;
    std::optional<std::string> error_reason;
};

// "probe:progress"
struct ProbeProgress {
    std::uint64_t current { 0 };
    std::uint64_t total { 0 };
    std::uint64_t alive { 0 };
    std::uint64_t dead { 0 };
    std::uint64_t geoblocked { 0 };
    std::uint64_t drm { 0 };
    std::uint64_t placeholder { 0 };
    double channels_per_sec { 0 };
    std::uint64_t elapsed_ms { 0 };
    std::optional<std::uint64_t> eta_secs;
    std::optional<std::string> active_stream_name;
};

// "probe:finished"
struct ProbeSummary {
    std::uint64_t total { 0 };
    std::uint64_t alive { 0 };
    std::uint64_t dead { 0 };
    std::uint64_t geoblocked { 0 };
    std::uint64_t drm { 0 };
    std::uint64_t placeholder { 0 };
    std::uint64_t quality_4k { 0 };
    std::uint64_t quality_1080p { 0 };
    std::uint64_t quality_720p { 0 };
    std::uint64_t quality_sd { 0 };
    std::optional<std::uint64_t> avg_latency_ms;
    std::uint64_t elapsed_ms { 0 };
    double health_score { 0 };
};

// The answer of check_probe_ffmpeg_status.
struct FfmpegStatus {
    bool available { false };
    std::optional<std::string> binary_path;
    std::optional<std::string> version;
};

// Objects only: unknown keys are ignored, a missing key takes its default, a
// value of the wrong JSON type fails the whole record.
Result<ProbeOptions> decode_probe_options(const Json& value);
Result<ProbeChannelInput> decode_probe_channel(const Json& value);

Json to_json(const ProbeResult& result);
Json to_json(const ProbeProgress& progress);
Json to_json(const ProbeSummary& summary);
Json to_json(const FfmpegStatus& status);

// What the command bridge's argument reader calls; a failure is thrown as the
// reader expects and comes back to the page as its argument error.
void from_json(const Json& value, ProbeOptions& options);
void from_json(const Json& value, ProbeChannelInput& channel);

}
