#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "epg_streaming/parsed_records.h"
#include "epg_streaming/xmltv_parser.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace kemra::epg_streaming {

// The source's guide channels replaced by `channels` in one transaction.
Result<std::uint64_t> replace_epg_channels(
    const dvr::DvrDatabase& database, std::string_view source_id, const std::vector<ParsedChannel>& channels);

// All programmes of the source, except those of streams pinned to another feed
// that ended less than a day ago. Answers the rows deleted.
Result<std::uint64_t> delete_old_programs(const dvr::DvrDatabase& database, std::string_view source_id);

// Logs how many programmes the feed pins kept over the wipe; never fails.
void count_pin_kept_programs(const dvr::DvrDatabase& database, std::string_view source_id);

// Feed references of global EPG links: "global_epg_" and the link's id.
inline constexpr std::string_view GLOBAL_FEED_PREFIX = "global_epg_";
bool is_global_feed_ref(std::string_view feed_ref);

struct FeedLockClear {
    std::uint64_t streams = 0;
    std::uint64_t rows = 0;
};

// Every programme of each stream in `streams` that is pinned to `feed_ref`,
// on the caller's connection and inside the caller's attempt.
Result<FeedLockClear> clear_feed_locked_programs(
    sqlite3* handle, std::string_view feed_ref, const std::unordered_set<std::string>& streams);

// Before a global link's new programmes for a source are stored: the old
// programmes of the streams pinned to that link that the new ones fill. Only logs.
void clear_feed_locked_guides(const dvr::DvrDatabase& database, std::string_view source_id,
    std::string_view feed_ref, const std::unordered_set<std::string>& streams);

// Stream id to guide channel id, from what an import matched.
using ChannelOverrides = std::map<std::string, std::string>;

// Override rows for matched streams: with a feed reference, streams without a
// pin are pinned to it; without one, only streams without any row get one.
// Answers the rows changed.
Result<std::uint64_t> save_epg_channel_overrides(const dvr::DvrDatabase& database, const ChannelOverrides& overrides,
    const std::optional<std::string>& feed_ref);
Result<std::uint64_t> save_epg_channel_overrides_with_retry(const dvr::DvrDatabase& database,
    const ChannelOverrides& overrides, const std::optional<std::string>& feed_ref);

}
