#pragma once

#include "dvr/database.h"
#include "dvr/recorder/stream_classification.h"
#include "dvr/schedules.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {

class RecorderShell;

inline constexpr const char* STALKER_USER_AGENT = "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, "
                                                  "like Gecko) MAG200 stbapp ver: 2 rev: 250 Safari/533.3";
inline constexpr const char* DEFAULT_USER_AGENT = "VLC/3.0.18 LibVLC/3.0.18";

enum class ReconnectStrategy { Auto, Aggressive, Off };

std::string_view reconnect_strategy_name(ReconnectStrategy strategy); // "auto", "aggressive", "off"
ReconnectStrategy parse_reconnect_strategy(std::string_view text);
std::vector<std::string> build_reconnect_args(ReconnectStrategy strategy, bool hls, bool catch_up);

// Whether FFmpeg can be run from `path`: an existing entry, or a name found on PATH.
bool ffmpeg_available(const std::filesystem::path& path);
bool is_stalker_url(const std::optional<std::string>& stored_url);

// The schemes a recording may read, and the protocols FFmpeg may open for
// each (so a playlist cannot name local files). Empty for anything else.
std::string protocol_whitelist_for(std::string_view url);
// Fails with "Unsupported stream URL: {masked}" unless the URL's scheme is
// http, https, rtmp, rtmps, rtsp, rtp or udp.
Result<void> check_stream_url(std::string_view url);

// The settings store's user agent for a source, else the defaults. Never fails.
std::string resolve_user_agent(RecorderShell& shell, std::string_view source_id);

// Where the user's extra options stand: before "-i" or after it.
enum class ExtraArgsPlace { Input, Output };

// The user's extra options of one setting ("extra_input_args" or
// "extra_output_args") as tokens; a setting that is refused (too long, line
// breaks, bad quotes, managed or disallowed options, file-like values) gives
// none, with an error line naming the setting.
std::vector<std::string> parse_extra_ffmpeg_args(std::string_view setting_name, std::string_view text);
// The same without the log line: the tokens or the reason for refusing them.
Result<std::vector<std::string>> split_extra_ffmpeg_args(ExtraArgsPlace place, std::string_view text);

// A file name part: control characters replaced, at most `max_chars`
// characters, reserved characters as "_".
std::string recording_name_part(std::string_view text, std::size_t max_chars);

struct RecordingPath {
    std::string file_name;
    std::filesystem::path full_path;
    bool operator==(const RecordingPath&) const = default;
};

// "<stem>.<extension>" in `folder`, numbered "<stem>_1.<extension>", ... while
// a row or a file has it; the stem is cut on UTF-8 boundaries so the name
// leaves `reserved_bytes` of the 255 a name may have (for a suffix the caller adds).
RecordingPath first_free_recording_path(const DvrDatabase& database, const std::filesystem::path& folder, std::string_view stem,
    std::string_view extension, std::size_t reserved_bytes = 0);

// "<UTC start>_<channel>_<title>.ts" in `folder` (at most 255 bytes, cut on
// UTF-8 boundaries), numbered "_1", "_2", ... while a row or a file has it.
RecordingPath build_recording_path(
    const DvrDatabase& database, const std::filesystem::path& folder, const DvrSchedule& schedule, std::string_view channel_name);

struct RecordingCommandInputs {
    std::filesystem::path ffmpeg_path;
    std::string stream_url;
    std::string user_agent;
    StreamClassification classification;
    bool catch_up = false;
    ReconnectStrategy reconnect_strategy = ReconnectStrategy::Auto;
    std::vector<std::string> extra_input_args;
    std::vector<std::string> extra_output_args;
    bool allow_permissive_hls_extensions = false;
    std::int64_t scheduled_start = 0;
    std::int64_t scheduled_end = 0; // 0: no end, no "-t"
    std::int32_t start_padding_sec = 0;
    std::int32_t end_padding_sec = 0;
    std::int64_t started_at = 0; // Unix seconds FFmpeg starts at
    std::filesystem::path output_path;
};

// The program and every argument, in order. FFmpeg's time limit ("-t") ends
// a live stream at the padded end, however early or late it starts; a
// catch-up replays the whole padded programme.
std::vector<std::string> build_recording_command(const RecordingCommandInputs& inputs);

// (end - start) + both paddings, in 64-bit seconds.
std::int64_t recording_duration(const DvrSchedule& schedule);

}
