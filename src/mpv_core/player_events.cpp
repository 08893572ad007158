/*
 * Writes playback status, timeshift and end-of-file data as JSON objects. The JSON library finds
 * these to_json overloads through the argument's type, so they must stay in the namespace of the
 * structs they convert.
 */
#include "mpv_core/player_events.h"

#include <cmath>

namespace kemra::mpv_core {

namespace {

// NaN and infinity have no JSON form; as null they stay distinct from a real 0.
Json number(double value)
{
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}

void to_json(Json& json, const PlaybackStatus& status)
{
    json = Json {
        { "playing", status.playing },
        { "volume", number(status.volume) },
        { "muted", status.muted },
        { "position", number(status.position) },
        { "duration", number(status.duration) },
        { "pausedForCache", status.paused_for_cache },
        { "coreIdle", status.core_idle },
        { "eofReached", status.eof_reached },
        { "videoFormat", status.video_format ? Json(*status.video_format) : Json(nullptr) },
        { "videoTrackId", status.video_track_id ? *status.video_track_id : Json(nullptr) },
    };
}

void to_json(Json& json, const TimeshiftUpdate& update)
{
    json = Json {
        { "cacheStart", number(update.cache_start) },
        { "cacheEnd", number(update.cache_end) },
        { "timePos", number(update.time_pos) },
        { "behindLive", number(update.behind_live) },
        { "cachedDuration", number(update.cached_duration) },
    };
}

void to_json(Json& json, const MpvEndFile& end)
{
    json = Json { { "reason", end.reason }, { "position", number(end.position) }, { "duration", number(end.duration) } };
    // The key is left out when there is no file error, unlike the optional fields of
    // PlaybackStatus, which are written as null.
    if (end.file_error)
        json["fileError"] = *end.file_error;
}

}
