#pragma once

#include "core/result.h"
#include "downloads/download_control.h"
#include "downloads/download_records.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kemra::downloads {

inline constexpr const char* DEFAULT_USER_AGENT = "VLC/3.0.18 LibVLC/3.0.18";
inline constexpr const char* HLS_MARKER = ".m3u8";
inline constexpr const char* TEMP_SUFFIX = ".temp.ts";
inline constexpr const char* YTDL_SUFFIX = ".ytdl";
inline constexpr double TEMP_OUTPUT_FACTOR = 0.98;
inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL { 500 };
// FFmpeg reads only these: a playlist cannot name local files or other protocols.
inline constexpr const char* FFMPEG_PROTOCOLS = "http,https,tcp,tls,crypto,hls,data";

namespace downloader_texts {
inline constexpr const char* UNSUPPORTED_URL = "Unsupported URL";
inline constexpr const char* FFMPEG_NOT_FOUND = "FFmpeg not found: {}";
inline constexpr const char* YTDLP_SPAWN = "Failed to spawn yt-dlp: {}";
inline constexpr const char* YTDLP_FAILED = "yt-dlp process failed";
inline constexpr const char* YTDLP_WAIT = "yt-dlp wait error: {}";
inline constexpr const char* FFMPEG_SPAWN = "Failed to spawn FFmpeg: {}";
inline constexpr const char* FFMPEG_FAILED = "FFmpeg process failed";
inline constexpr const char* FFMPEG_WAIT = "FFmpeg wait error: {}";
inline constexpr const char* CLIENT = "Failed to build client: {}";
inline constexpr const char* REQUEST = "HTTP request failed: {}";
inline constexpr const char* STATUS = "Server returned HTTP status {}";
inline constexpr const char* OPEN = "Failed to open output file: {}";
inline constexpr const char* WRITE = "Write failed: {}";
inline constexpr const char* NETWORK = "Network error: {}";
}

// The direct method's patience: a connection must be made within
// `connect_timeout`, and a transfer slower than `min_bytes_per_second` for
// `slow_for` is given up as a network error.
struct DirectLimits {
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(15) };
    long min_bytes_per_second { 1024 };
    std::chrono::seconds slow_for { 60 };
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// What a download reaches outside itself; the commands fill it from the
// running program, tests with fakes.
struct DownloadEnvironment {
    std::function<void(const DownloadEvent&)> emit;
    std::function<std::optional<std::string>()> find_ytdlp;
    std::function<Result<std::filesystem::path>()> resolve_ffmpeg;
    // The children's environment ("NAME=value").
    std::vector<std::string> child_environment;
    DirectLimits limits;
    SteadyClock now = [] { return std::chrono::steady_clock::now(); };
    // Requested when the program ends: the download stops where it is.
    std::stop_token stop;
};

struct DownloadJob {
    std::string id;
    std::string title;
    std::string url;
    std::string output_path;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> duration_secs;
    bool resume { false };
    // yt-dlp leaves the stream's subtitles beside the file ("<file>.<lang>.vtt")
    // for the remux to take in.
    bool write_subtitles { false };
};

// Moves one URL into one file: yt-dlp (or FFmpeg without it) for HLS, the
// program's own HTTP client with resume for everything else. Emits progress
// at most every PROGRESS_INTERVAL and stops on Pause or Cancel. Deletes nothing.
DownloadOutcome run_downloader(const DownloadEnvironment& environment, const DownloadJob& job, ControlReceiver& control);

// Only web addresses are fetched: "file:" or an argument-looking text never reach a tool.
bool is_web_url(std::string_view url);
bool is_hls_url(std::string_view url);

// The user agent for the two tools: the request's unless it is blank.
std::string tool_user_agent(const std::optional<std::string>& user_agent);

// yt-dlp's argument list after the program name. `ffmpeg` is the FFmpeg
// executable when one was found.
enum class WriteSubtitles : bool { No, Yes };
std::vector<std::string> ytdlp_arguments(const std::string& user_agent, const std::optional<std::filesystem::path>& ffmpeg,
    WriteSubtitles subtitles, const std::string& output_path, const std::string& url);

// FFmpeg's argument list (after the program name) for an HLS download without yt-dlp.
std::vector<std::string> ffmpeg_download_arguments(const std::string& user_agent, const std::string& url, const std::string& output_path);

// "404 Not Found"; "<unknown status code>" in place of a phrase the code has not.
std::string status_with_reason(long status);

}
