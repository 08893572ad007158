/*
 * Decides for each source which channels take part in an import and under which guide id.
 * Overrides, pins and alias flags are read once into maps for all sources; then each source's
 * channels are read and checked against them, with one more query per unpinned stream to see
 * whether its guide still runs. Everything goes through one pooled connection. A failure to read
 * overrides, channels or programme ends fails the whole load, whereas pins and alias flags are
 * taken as far as they can be read.
 */
#include "epg_streaming/channel_mappings.h"

#include "core/log.h"
#include "db/statement.h"
#include "epg_streaming/epg_database.h"
#include "core/unicode_text.h"
#include "epg_streaming/logger.h"

#include <unordered_map>
#include <unordered_set>

namespace kemra::epg_streaming {

namespace {

constexpr const char* OVERRIDES = "SELECT stream_id, epg_channel_id FROM epg_channel_overrides";
constexpr const char* PINS = "SELECT stream_id, epg_source_id FROM epg_channel_overrides \n"
                             "         WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) != ''";
constexpr const char* ALIAS_STREAMS = "SELECT stream_id FROM epg_channel_overrides \n"
                                      "         WHERE match_by_alias IS NOT NULL AND match_by_alias != 0";
constexpr const char* SOURCE_CHANNELS = "SELECT stream_id, epg_channel_id, name, alias FROM channels WHERE source_id = ?";
// One stream's latest end through the stream index, which stays during a bulk
// load, so that no source costs a scan of the whole table ("+" keeps the
// source index, when there is one, out of the plan).
constexpr const char* LATEST_END = "SELECT COUNT(*), MAX(end) FROM programs WHERE stream_id = ?1 AND +source_id = ?2";

bool blank(std::string_view text)
{
    return trim_unicode(text).empty();
}

// Now as stored programme times are written: UTC with milliseconds and "Z".
Result<std::string> now_text(sqlite3* handle)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"));
    // A SELECT without FROM yields exactly one row, so only an error needs handling here.
    KEMRA_TRY(statement.step());
    return statement.column_text(0);
}

// match_name holds the alias or the channel name, whichever this stream is to be matched by, and
// is empty when there is neither.
struct ChannelRow {
    std::string stream_id;
    std::optional<std::string> epg_channel_id;
    std::string match_name;
};

// Keeps NULL apart from empty text, which column_text alone would not show.
std::optional<std::string> optional_text(const db::Statement& statement, int column)
{
    if (statement.column_is_null(column))
        return std::nullopt;
    return statement.column_text(column);
}

// The message names column 0 and stream_id whatever column is passed, so it fits only queries that
// select stream_id first.
Result<std::string> required_text(const db::Statement& statement, int column)
{
    if (statement.column_is_null(column))
        return Error { "Invalid column type Null at index: 0, name: stream_id" };
    return statement.column_text(column);
}

}

Result<std::vector<SourceMappings>> load_channel_mappings(const dvr::DvrDatabase& database,
    const std::vector<EpgSourceRef>& sources, const std::optional<std::string>& feed_ref,
    const std::vector<std::string>& unservable_feeds)
{
    auto pooled = database.get_connection();
    if (!pooled)
        return Error::format("Failed to open DB for EPG mappings: {}", GET_CONNECTION_FAILED);
    // The raw handle is borrowed from the pooled connection, which must stay in scope as long as
    // any statement below is used.
    sqlite3* handle = pooled.value().handle();

    std::unordered_map<std::string, std::string> overrides;
    {
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, OVERRIDES));
        while (KEMRA_TRY(statement.step())) {
            auto stream = KEMRA_TRY(required_text(statement, 0));
            auto channel = optional_text(statement, 1);
            // A blank override counts as none, so the stream falls back to its own guide id.
            if (channel && !blank(*channel))
                overrides.insert_or_assign(std::move(stream), std::move(*channel));
        }
    }

    // Pins and alias flags are extras: a database without their columns has none.
    std::unordered_map<std::string, std::string> pins;
    if (auto statement = db::Statement::prepare(handle, PINS)) {
        while (true) {
            // A failed step ends the loop just as the last row does, and the pins read so far are
            // kept.
            auto row = statement.value().step();
            if (!row || !row.value())
                break;
            if (statement.value().column_is_null(0) || statement.value().column_is_null(1))
                continue;
            // SQL's TRIM strips only spaces, so a pin made of other white space passes the query
            // and is dropped here.
            auto feed = std::string(trim_unicode(statement.value().column_text(1)));
            if (!feed.empty())
                pins.insert_or_assign(statement.value().column_text(0), std::move(feed));
        }
    }
    if (!unservable_feeds.empty()) {
        std::unordered_set<std::string> gone;
        for (const auto& name : unservable_feeds) {
            auto trimmed = trim_unicode(name);
            if (!trimmed.empty())
                gone.emplace(trimmed);
        }
        // A stream that loses its pin here is treated as unpinned from now on: it takes part for
        // any feed, provided its guide has run out. Both sides were trimmed alike, so plain
        // equality is enough.
        std::size_t removed = std::erase_if(pins, [&](const auto& pin) { return gone.contains(pin.second); });
        if (removed > 0)
            logger()->info("[EPG] Ignoring {} feed pin(s) naming a feed that no longer exists", removed);
    }
    std::unordered_set<std::string> alias_streams;
    if (auto statement = db::Statement::prepare(handle, ALIAS_STREAMS)) {
        while (true) {
            auto row = statement.value().step();
            if (!row || !row.value())
                break;
            if (!statement.value().column_is_null(0))
                alias_streams.insert(statement.value().column_text(0));
        }
    }

    // Read once, so that all sources are judged against the same moment.
    const std::string now = KEMRA_TRY(now_text(handle));
    auto channels = KEMRA_TRY(db::Statement::prepare(handle, SOURCE_CHANNELS));
    auto latest = KEMRA_TRY(db::Statement::prepare(handle, LATEST_END));
    std::vector<SourceMappings> result;
    for (const auto& source : sources) {
        std::vector<ChannelRow> rows;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the binds.
        channels.reset();
        channels.bind(1, source.source_id);
        while (KEMRA_TRY(channels.step())) {
            ChannelRow row;
            row.stream_id = KEMRA_TRY(required_text(channels, 0));
            row.epg_channel_id = optional_text(channels, 1);
            auto name = optional_text(channels, 2);
            auto alias = optional_text(channels, 3);
            // The alias replaces the name only if the stream is flagged for it and the alias is
            // not blank; otherwise the name is used.
            if (alias_streams.contains(row.stream_id) && alias && !blank(*alias))
                row.match_name = std::string(trim_unicode(*alias));
            else
                row.match_name = name.value_or("");
            rows.push_back(std::move(row));
        }

        SourceMappings target { source.source_id, source.source_name, {}, source.timeshift_hours,
            source.advanced_epg_matching, source.clear_existing };
        // Both count unpinned streams only. With 10 that have programmes, 7 of them still running,
        // the log below reports 3 that had run out.
        std::uint64_t had_programmes = 0, filled_count = 0;
        for (const auto& row : rows) {
            auto pin = pins.find(row.stream_id);
            bool filled = false;
            if (pin == pins.end()) {
                latest.reset();
                latest.bind(1, row.stream_id);
                latest.bind(2, source.source_id);
                // An aggregate query returns a row even when nothing matches, so the count tells a
                // stream without programmes from one with them.
                if (KEMRA_TRY(latest.step()) && latest.column_int64(0) > 0) {
                    ++had_programmes;
                    auto end = optional_text(latest, 1);
                    // Comparing as text works because both times have the same fixed-width UTC
                    // form: on one day, an end at "T20:00:00.000Z" sorts after a now of
                    // "T19:30:00.000Z", so the stream is filled.
                    filled = end && *end >= now;
                    filled_count += filled ? 1 : 0;
                }
            }
            // A pin outranks the state of the guide: a pinned stream takes part for its own feed
            // even if its guide still runs, and for no other feed. Without a feed_ref, pinned
            // streams are left out altogether.
            if (pin != pins.end()) {
                if (!feed_ref || *feed_ref != pin->second)
                    continue;
            } else if (filled) {
                continue;
            }
            // The user's override comes first, then the channel's own guide id, then the match
            // name; a stream with none of these has nothing to match by and is skipped.
            std::string guide_id;
            if (auto chosen = overrides.find(row.stream_id); chosen != overrides.end())
                guide_id = chosen->second;
            else if (row.epg_channel_id && !row.epg_channel_id->empty())
                guide_id = *row.epg_channel_id;
            else if (!row.match_name.empty())
                guide_id = row.match_name;
            else
                continue;
            target.mappings.push_back(ChannelMapping { std::move(guide_id), row.stream_id, row.match_name });
        }
        // Leaving the source out lets callers read an empty list as nothing to download.
        if (target.mappings.empty()) {
            logger()->info("[EPG] Source {}: no channels need EPG, skipping", source.source_id);
            continue;
        }
        logger()->info("[EPG] Source {}: {} channel mappings prepared (needing EPG; {} filled stream(s) had run out "
                       "and rejoined)",
            source.source_id, target.mappings.size(), had_programmes - filled_count);
        result.push_back(std::move(target));
    }
    return result;
}

}
