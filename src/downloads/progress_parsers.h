#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kemra::downloads {

// One "[download]" line of yt-dlp.
struct YtdlpProgress {
    std::optional<double> percent;
    std::optional<std::uint64_t> speed_bytes;
    std::optional<std::uint64_t> total_bytes;

    bool operator==(const YtdlpProgress&) const = default;
};
YtdlpProgress parse_ytdlp_progress(std::string_view line);

// One statistics line of FFmpeg copying a stream.
struct FfmpegStats {
    std::optional<double> time_secs;
    std::optional<std::uint64_t> size_bytes;

    bool operator==(const FfmpegStats&) const = default;
};
FfmpegStats parse_ffmpeg_progress(std::string_view line);

// One statistics line of FFmpeg during subtitle extraction.
struct RemuxProgress {
    std::optional<double> time_secs;
    std::optional<double> speed_factor; // only above 0
    std::optional<std::uint64_t> bytes_per_sec;

    bool operator==(const RemuxProgress&) const = default;
};
RemuxProgress parse_ffmpeg_remux_progress(std::string_view line);

// The "Duration: h:m:s," of FFmpeg's input header, in seconds, when above 0.
std::optional<double> parse_ffmpeg_duration(std::string_view line);

// The number of lines of FFmpeg's diagnostics that describe a subtitle stream.
std::size_t count_subtitle_streams(std::string_view diagnostics);

// The "start:" of the first line that has both "Duration:" and "start:" and a
// readable start.
std::optional<double> parse_ts_start(std::string_view diagnostics);

// A decimal number as Rust-like parsers read it (an optional sign, digits,
// fraction, exponent); the whole text must be the number.
std::optional<double> parse_float(std::string_view text);

// A non-negative product truncated into 64 bits: negative gives 0, too large the maximum.
std::uint64_t saturating_u64(double value);

}
