#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::jellyfin_web {

// A play request from the embedded Jellyfin page, as its injected script
// writes it (snake_case keys). List entries and the free JSON fields pass
// through unread.
struct PlayPayload {
    std::string url;
    std::optional<std::uint64_t> position_ticks;
    std::optional<std::string> title;
    std::optional<std::string> item_id;
    std::optional<std::string> media_source_id;
    std::optional<std::int64_t> subtitle_stream_id;
    std::optional<std::int64_t> audio_stream_id;
    std::optional<std::string> subtitle_url;
    std::optional<Json> subtitle_tracks;
    std::optional<std::string> poster_url;
    std::optional<Json> audio_tracks;
    std::optional<Json> chapters;
    std::optional<std::string> server_url;
    std::optional<std::string> api_key;
    std::optional<std::string> series_id;
    std::optional<std::string> series_name;
    std::optional<Json> series_provider_ids;
    std::optional<std::int64_t> series_production_year;
    std::optional<Json> item_provider_ids;
    std::optional<std::int64_t> item_production_year;
    std::optional<std::int64_t> episode_index;
    std::optional<std::int64_t> episode_parent_index;
    std::optional<std::string> episode_name;
    std::optional<Json> episodes;
    std::optional<Json> subtitle_prefs;
    std::optional<Json> diags;

    // Reads the JSON text: one object, no key twice, `url` a string, integer
    // fields whole numbers in range, and both addresses http or https (the
    // payload comes from a remote page, and the player also opens files).
    static Result<PlayPayload> read(std::string_view text);

    // The "jellyfin:play" object: camelCase keys, absent fields null, title "".
    Json to_play_event() const;
};

}
