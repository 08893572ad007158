#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::stream_probe {

// What FFmpeg's log of a probe run tells about the stream; absent until found.
struct FfmpegProbeInfo {
    std::optional<double> fps;
    std::optional<std::string> resolution; // the same text as quality_label
    std::optional<std::string> quality_label;
    std::optional<std::string> video_codec;
    std::optional<std::string> hdr_format;
    std::optional<std::string> audio_codec;
    std::optional<std::string> audio_channels;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> bitrate_kbps;
    std::optional<std::uint32_t> video_bitrate_kbps;
    std::optional<std::uint32_t> audio_bitrate_kbps;
};

// "4K", "1080p", "720p" or "SD" for a picture size.
std::string quality_label_for(std::uint32_t width, std::uint32_t height);

// round(bytes × 8 / 1000 / seconds) kbit/s within 32 bits; none unless seconds is above 0.
std::optional<std::uint32_t> kbps_over(std::uint64_t bytes, double seconds);

// Reads the log FFmpeg wrote to standard error. Line by line; each item is
// taken from the first line that has it and never changed afterwards.
FfmpegProbeInfo parse_ffmpeg_probe_output(std::string_view log, double sample_secs);

}
