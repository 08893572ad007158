#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kemra::db_bulk_ops {

// Rows of the library tables as the bulk writers take them. Members are in
// declaration order, which is also the order of a record's array form.

struct BulkChannel {
    std::string stream_id;
    std::string source_id;
    std::optional<std::string> category_ids; // JSON array text
    std::string name;
    std::optional<std::int32_t> channel_num;
    std::optional<std::int32_t> is_favorite;
    std::optional<std::int32_t> enabled;
    std::optional<std::string> stream_type;
    std::optional<std::string> stream_icon;
    std::optional<std::string> epg_channel_id;
    std::optional<std::string> added;
    std::optional<std::string> custom_sid;
    std::optional<std::int32_t> tv_archive;
    std::optional<std::string> direct_source;
    std::optional<std::string> direct_url;
    std::optional<std::string> xmltv_id;
    std::optional<std::int32_t> series_no;
    std::optional<std::int32_t> live;
    std::optional<std::int32_t> provider_order;
    std::optional<std::int32_t> is_adult;
    std::optional<std::int32_t> tv_archive_duration;
    std::optional<std::string> xtream_stream_id;
    std::optional<std::string> catchup_type;
    std::optional<std::string> catchup_source;
    std::optional<std::int32_t> catchup_days;
};

struct BulkCategory {
    std::string category_id;
    std::string source_id;
    std::string category_name;
    std::optional<std::int32_t> parent_id;
    std::optional<std::int32_t> enabled;
    std::optional<std::int32_t> display_order;
    std::optional<std::int32_t> channel_count;
    std::optional<std::string> filter_words; // JSON array text
    std::optional<std::string> folder_id;
};

struct BulkProgram {
    std::string id;
    std::string stream_id;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::string start; // UTC, RFC 3339
    std::string end;
    std::string source_id;
};

struct BulkChannelMetadata {
    std::string stream_id;
    std::string source_id;
    std::optional<std::int64_t> resolution_width;
    std::optional<std::int64_t> resolution_height;
    std::optional<double> fps;
    std::optional<std::string> audio_channels;
    std::optional<std::string> quality_label;
    std::optional<std::int64_t> video_bitrate_kbps;
    std::optional<std::int64_t> audio_bitrate_kbps;
    std::optional<std::int64_t> bitrate_kbps;
    std::optional<std::string> last_updated;
};

struct BulkMovie {
    std::string stream_id;
    std::string source_id;
    std::optional<std::string> category_ids;
    std::string name;
    std::optional<std::int64_t> tmdb_id;
    std::optional<std::string> imdb_id;
    std::optional<std::string> added;
    std::optional<std::string> backdrop_path;
    std::optional<double> popularity;
    std::optional<std::string> match_attempted;
    std::optional<std::string> container_extension;
    std::optional<std::string> rating; // a number or a text, kept as text
    std::optional<std::string> director;
    std::optional<std::string> year; // a number or a text, kept as text
    std::optional<std::string> cast;
    std::optional<std::string> plot;
    std::optional<std::string> genre;
    std::optional<std::int64_t> duration_secs;
    std::optional<std::string> duration;
    std::optional<std::string> stream_icon;
    std::optional<std::string> direct_url;
    std::optional<std::string> release_date;
    std::optional<std::string> title;
};

struct BulkSeries {
    std::string series_id;
    std::string source_id;
    std::optional<std::string> category_ids;
    std::string name;
    std::optional<std::int64_t> tmdb_id;
    std::optional<std::string> imdb_id;
    std::optional<std::string> added;
    std::optional<std::string> backdrop_path;
    std::optional<double> popularity;
    std::optional<std::string> match_attempted;
    std::optional<std::string> _stalker_category;
    std::optional<std::string> cover;
    std::optional<std::string> plot;
    std::optional<std::string> cast;
    std::optional<std::string> director;
    std::optional<std::string> genre;
    std::optional<std::string> release_date; // stored in the column releaseDate
    std::optional<std::string> rating;       // a number or a text, kept as text
    std::optional<std::string> youtube_trailer;
    std::optional<std::string> episode_run_time;
    std::optional<std::string> title;
    std::optional<std::string> last_modified;
    std::optional<std::string> year; // a number or a text, kept as text
    std::optional<std::string> stream_type;
    std::optional<std::string> stream_icon;
    std::optional<std::string> direct_url;
    std::optional<double> rating_5based;
    std::optional<std::string> category_id;
    std::optional<std::string> _stalker_raw_id;
};

// A partial update of one sourcesMeta row: none leaves the stored value.
struct SourceMetaUpdate {
    std::string source_id;
    std::optional<std::string> epg_url;
    std::optional<std::string> last_synced;
    std::optional<std::string> vod_last_synced;
    std::optional<std::int32_t> channel_count;
    std::optional<std::int32_t> category_count;
    std::optional<std::int32_t> vod_movie_count;
    std::optional<std::int32_t> vod_series_count;
    std::optional<std::string> expiry_date;
    std::optional<std::string> active_cons;
    std::optional<std::string> max_connections;
    std::optional<std::string> error;
    std::optional<double> epg_timeshift_hours;
};

// One generic batch for any library table; names are checked by the writer.
struct BulkInsertRequest {
    std::string table;
    std::string primaryKey;
    std::vector<std::string> columns;
    std::vector<std::vector<Json>> rows;
    std::string operation; // "replace" upserts, anything else inserts
};

// An on-demand category as the VOD syncs write it.
struct BulkVodCategory {
    std::string category_id;
    std::string source_id;
    std::string name;
    std::string type; // "movie" or "series"
    std::optional<std::int32_t> enabled;
    std::optional<std::int32_t> display_order;
};

}
