#pragma once

#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>

// The player events both engines send to the page, with their payload records.
namespace kemra::mpv_core {

namespace events {
inline constexpr std::string_view READY = "mpv-ready";
inline constexpr std::string_view STATUS = "mpv-status";
inline constexpr std::string_view TIMESHIFT_UPDATE = "timeshift-update";
inline constexpr std::string_view FILE_LOADED = "mpv-file-loaded";
inline constexpr std::string_view PLAYBACK_RESTART = "mpv-playback-restart";
inline constexpr std::string_view SEEK = "mpv-seek";
inline constexpr std::string_view END_FILE = "mpv-end-file";
inline constexpr std::string_view END_FILE_ERROR = "mpv-end-file-error";
inline constexpr std::string_view STREAM_ENDED = "mpv-stream-ended";
inline constexpr std::string_view HTTP_ERROR = "mpv-http-error";
}

// Payload of "mpv-status"; every key is always present, a number that is not
// finite is written as null.
struct PlaybackStatus {
    bool playing { false };
    double volume { 100.0 };
    bool muted { false };
    double position { 0.0 };
    double duration { 0.0 };
    bool paused_for_cache { false };
    bool core_idle { true };
    bool eof_reached { false };
    std::optional<std::string> video_format;
    std::optional<Json> video_track_id;
};

// Payload of "timeshift-update", seconds of stream time.
struct TimeshiftUpdate {
    double cache_start { 0.0 };
    double cache_end { 0.0 };
    double time_pos { 0.0 };
    double behind_live { 0.0 };
    double cached_duration { 0.0 };
};

// Payload of "mpv-end-file".
struct MpvEndFile {
    std::string reason;
    std::optional<std::string> file_error; // written only when present
    double position { 0.0 };
    double duration { 0.0 };
};

void to_json(Json& json, const PlaybackStatus& status);
void to_json(Json& json, const TimeshiftUpdate& update);
void to_json(Json& json, const MpvEndFile& end);

}
