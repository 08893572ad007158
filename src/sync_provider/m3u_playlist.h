#pragma once

#include "db_bulk_ops/data/bulk_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kemra::sync_provider {

// One EXTINF entry with its URL. Texts are views into the playlist text (or
// into the playlist's id set), so a 100,000-entry playlist costs little more
// than its own size.
struct M3uEntry {
    std::string_view stream_id;
    std::uint32_t category = 0; // index into M3uPlaylist::categories
    std::string_view name;
    std::uint32_t numbered_name = 0; // not 0: the name is "Channel <n>"
    std::string_view logo;
    std::string_view tvg_id;
    std::string_view url;
    std::optional<std::string_view> xtream_stream_id;
    std::optional<std::int32_t> channel_num;
    std::optional<std::string_view> catchup_type;
    std::optional<std::string_view> catchup_source;
    std::optional<std::int32_t> catchup_days;
    std::uint32_t provider_order = 0;
};

struct M3uPlaylist {
    std::vector<db_bulk_ops::BulkCategory> categories; // in order of first appearance
    std::vector<std::string> category_lists;           // each category's category_ids text
    std::vector<M3uEntry> entries;                     // in playlist order
    std::optional<std::string> epg_url;
    bool has_playlist_lines = false; // an #EXTM3U header or an #EXTINF entry was seen
    std::unordered_set<std::string> used_ids;

    M3uPlaylist() = default;
    M3uPlaylist(M3uPlaylist&&) = default; // entries point into used_ids, whose nodes move along
    M3uPlaylist& operator=(M3uPlaylist&&) = default;
    M3uPlaylist(const M3uPlaylist&) = delete;
    M3uPlaylist& operator=(const M3uPlaylist&) = delete;

    // The channel row of one entry, written into a reused record.
    void fill_channel(std::size_t index, std::string_view source_id, db_bulk_ops::BulkChannel& row) const;
};

// Reads the header lines and the entries of a playlist. Never fails: lines
// that fit no rule are skipped and entries without a URL dropped. `text` must
// outlive the answer.
M3uPlaylist parse_m3u(std::string_view text, std::string_view source_id);

}
