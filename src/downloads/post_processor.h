#pragma once

#include "core/result.h"
#include "downloads/downloader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemra::downloads {

namespace post_texts {
inline constexpr const char* FFMPEG_NOT_FOUND = "FFmpeg not found: {}";
inline constexpr const char* INVALID_PATH = "Invalid temp file path";
inline constexpr const char* INVALID_NAME = "Invalid temp filename";
inline constexpr const char* RUN = "Failed to run FFmpeg post-processor: {}";
inline constexpr const char* REMUX = "FFmpeg remux failed: {}";
}

inline constexpr double START_OFFSET_THRESHOLD_SECS = 2.0;

struct PostJob {
    std::optional<std::uint64_t> duration_secs;
    std::string id;
    std::string title;
    std::filesystem::path temp_path;
    std::filesystem::path output_path;
    std::optional<std::string> source_url;
    std::optional<std::string> user_agent;
    bool extract_subtitles { true };
};

// Turns a finished HLS download (an MPEG-TS working file) into the Matroska
// file asked for, with the stream's subtitles or the ones yt-dlp left beside
// it; deletes the working files after success only.
Result<void> run_post_processor(const DownloadEnvironment& environment, const PostJob& job);

// Subtitle files next to the working file: regular, not empty, named
// "<temp name>.<anything>" with a vtt, srt or ass extension; sorted.
std::vector<std::filesystem::path> find_sidecars(const std::filesystem::path& temp_path);

// The two- or three-letter code of a sidecar's name ("X.temp.ts.en-US.vtt": "en").
std::optional<std::string> sidecar_language(std::string_view temp_name, std::string_view sidecar_name);

// Where FFmpeg puts the subtitles it extracts: Movie.mkv.temp.ts gives Movie.mkv.temp.hls-subs.mkv.
std::filesystem::path subtitle_container_path(const std::filesystem::path& temp_path);

struct RemuxPlan {
    std::filesystem::path temp_path;
    std::vector<std::filesystem::path> sidecars;
    std::optional<std::filesystem::path> container;
    std::optional<double> offset_secs;
    std::filesystem::path output_path;
};
// The shift for sidecar subtitles of a stream that starts at `start_secs`:
// only a start above the threshold is corrected.
std::optional<double> subtitle_offset(double start_secs);

// FFmpeg's arguments (after the program name) for the remux.
std::vector<std::string> remux_arguments(const RemuxPlan& plan);

// The start time FFmpeg reports for the working file, 0 when none.
double probe_ts_video_start_secs(const std::filesystem::path& ffmpeg, const std::filesystem::path& temp_path,
    const std::vector<std::string>& child_environment);

}
