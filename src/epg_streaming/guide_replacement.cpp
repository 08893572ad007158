/*
 * Replaces a source's stored guide in SQLite: its channels, its old programmes, and the override
 * rows that pin streams to a feed. The two programme deletes complement each other:
 * delete_old_programs spares recent programmes of streams pinned elsewhere, and
 * clear_feed_locked_guides removes those of streams pinned to the feed being imported. Both must
 * run before the new programmes are stored. The work is handed to with_busy_retry as a callable
 * that opens its own connection, so each attempt starts afresh.
 */
#include "epg_streaming/guide_replacement.h"

#include "core/log.h"
#include "db/connection.h"
#include "db/statement.h"
#include "epg_streaming/epg_database.h"
#include "epg_streaming/logger.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace kemra::epg_streaming {

namespace {

constexpr const char* DELETE_CHANNELS = "DELETE FROM epg_channels WHERE source_id = ?1";
// A row that clashes with a unique key takes the place of the earlier one, so of two such channels
// in a guide the later stays.
constexpr const char* INSERT_CHANNEL = "INSERT OR REPLACE INTO epg_channels (id, display_name, icon_url, source_id)\n"
                                       "VALUES (?1, ?2, ?3, ?4)";

// A programme goes if its stream is not pinned to another feed, or if it ended more than a day
// ago. At noon, a pinned stream loses what ended by 11:00 yesterday and keeps what ended at 13:00
// yesterday. A missing end becomes '', which sorts before any timestamp, so that row goes too.
// Times are compared as text, which orders them correctly only when `end` is stored in the same
// layout.
constexpr const char* DELETE_OLD_PROGRAMS = "DELETE FROM programs\n"
                                            "WHERE source_id = ?1\n"
                                            "AND (\n"
                                            "stream_id NOT IN (\n"
                                            "SELECT stream_id FROM epg_channel_overrides\n"
                                            "WHERE epg_source_id IS NOT NULL\n"
                                            "AND TRIM(epg_source_id) != ''\n"
                                            "AND epg_source_id != ?1\n"
                                            ")\n"
                                            "OR COALESCE(end, '') < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 day')\n"
                                            ")";

// The subqueries go by stream alone, so they count a pinned stream's programmes whichever source
// those rows name.
constexpr const char* PIN_KEPT_PROGRAMS = "SELECT c.name,\n"
                                          "eco.epg_source_id,\n"
                                          "(SELECT COUNT(*) FROM programs p WHERE p.stream_id = eco.stream_id),\n"
                                          "(SELECT MAX(p.end) FROM programs p WHERE p.stream_id = eco.stream_id)\n"
                                          "FROM epg_channel_overrides eco\n"
                                          "JOIN channels c ON c.stream_id = eco.stream_id\n"
                                          "WHERE c.source_id = ?1\n"
                                          "AND eco.epg_source_id IS NOT NULL\n"
                                          "AND TRIM(eco.epg_source_id) != ''\n"
                                          "AND eco.epg_source_id != ?1";

constexpr const char* FEED_PINNED_STREAMS = "SELECT stream_id FROM epg_channel_overrides WHERE epg_source_id = ?1";
constexpr const char* DELETE_STREAM_PROGRAMS = "DELETE FROM programs WHERE stream_id = ?1";

// An existing row is changed only while its pin is NULL or blank, and then only the pin is set:
// its epg_channel_id stays. A stream pinned already, to whatever feed, is left alone.
constexpr const char* PIN_OVERRIDE = "INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id)\n"
                                     "VALUES (?1, ?2, ?3)\n"
                                     "ON CONFLICT(stream_id) DO UPDATE SET epg_source_id = excluded.epg_source_id\n"
                                     "WHERE epg_channel_overrides.epg_source_id IS NULL\n"
                                     "OR TRIM(epg_channel_overrides.epg_source_id) = ''";
// A stream that already has an override row keeps it untouched, with or without a pin.
constexpr const char* PLAIN_OVERRIDE
    = "INSERT OR IGNORE INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES (?1, ?2)";

constexpr std::string_view NO_ICON_URL = "";

Result<std::uint64_t> replace_channels_once(
    const dvr::DvrDatabase& database, std::string_view source_id, const std::vector<ParsedChannel>& channels)
{
    // Declared before the connection, the lock is released after it, so it covers the commit or
    // rollback as well.
    std::lock_guard lock(epg_write_lock());
    auto connection = KEMRA_TRY(epg_connection(database));
    sqlite3* handle = connection.handle();
    // The steps run in a lambda so that an early return from KEMRA_TRY lands in `outcome` and
    // still reaches the rollback below. The prepared statements are destroyed by then.
    Result<std::uint64_t> outcome = [&]() -> Result<std::uint64_t> {
        // IMMEDIATE claims SQLite's write lock at once, so a busy database shows up here, before
        // anything is deleted, and the attempt can be repeated.
        KEMRA_TRY(db::exec(handle, "BEGIN IMMEDIATE"));
        auto removal = KEMRA_TRY(db::Statement::prepare(handle, DELETE_CHANNELS));
        removal.bind(1, source_id);
        KEMRA_TRY(removal.run());
        auto insert = KEMRA_TRY(db::Statement::prepare(handle, INSERT_CHANNEL));
        std::uint64_t written = 0;
        for (const auto& channel : channels) {
            insert.bind(1, channel.id);
            insert.bind(2, channel.display_name);
            insert.bind(3, channel.icon_url ? std::string_view(*channel.icon_url) : NO_ICON_URL);
            insert.bind(4, source_id);
            // A channel that cannot be inserted is logged and skipped, and the rest are still
            // committed: 100 channels with 2 failures answer 98.
            auto done = insert.run();
            if (done)
                ++written;
            else
                logger()->warn("Failed to insert epg_channel {}: {}", channel.id, done.error().message);
        }
        KEMRA_TRY(db::exec(handle, "COMMIT"));
        return written;
    }();
    // Rolling back restores the channels deleted above, so a failed attempt leaves the old set in
    // place.
    if (!outcome)
        rollback_if_open(handle);
    return outcome;
}

}

Result<std::uint64_t> replace_epg_channels(
    const dvr::DvrDatabase& database, std::string_view source_id, const std::vector<ParsedChannel>& channels)
{
    auto written = KEMRA_TRY(with_busy_retry(database, [&] { return replace_channels_once(database, source_id, channels); }));
    logger()->info("[EPG] Inserted {} epg_channels for source {}", written, source_id);
    return written;
}

Result<std::uint64_t> delete_old_programs(const dvr::DvrDatabase& database, std::string_view source_id)
{
    return with_busy_retry(database, [&]() -> Result<std::uint64_t> {
        std::lock_guard lock(epg_write_lock());
        auto connection = KEMRA_TRY(epg_connection(database));
        auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), DELETE_OLD_PROGRAMS));
        statement.bind(1, source_id);
        KEMRA_TRY(statement.run());
        // sqlite3_changes answers for the latest statement on this connection, so it must be asked
        // before another one runs there.
        return static_cast<std::uint64_t>(sqlite3_changes(connection.handle()));
    });
}

void count_pin_kept_programs(const dvr::DvrDatabase& database, std::string_view source_id)
{
    struct Kept {
        std::uint64_t rows = 0;
        std::uint64_t programs = 0;
        std::vector<std::string> feeds;
    };
    // `Kept` is created inside the callable, so a repeated attempt does not add to the counts of
    // the one before.
    auto counted = with_busy_retry(database, [&]() -> Result<Kept> {
        auto connection = KEMRA_TRY(epg_connection(database));
        auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), PIN_KEPT_PROGRAMS));
        statement.bind(1, source_id);
        Kept kept;
        while (KEMRA_TRY(statement.step())) {
            ++kept.rows;
            kept.feeds.push_back(statement.column_text(1));
            // The clamp to 0 keeps the cast to unsigned from wrapping.
            kept.programs += static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement.column_int64(2)));
        }
        return kept;
    });
    // The count serves the log only, so a failure ends in a warning and the import goes on.
    if (!counted) {
        logger()->warn("[EPG] Could not count pin-kept programs for source {}: {}", source_id, counted.error().message);
        return;
    }
    auto& kept = counted.value();
    if (kept.rows == 0)
        return;
    // std::unique drops only neighbouring duplicates, hence the sort first: feeds b, a, b become
    // a, b.
    std::sort(kept.feeds.begin(), kept.feeds.end());
    kept.feeds.erase(std::unique(kept.feeds.begin(), kept.feeds.end()), kept.feeds.end());
    // At most three feeds are named. With five, a to e, the line ends in "a, b, c, +2 more".
    std::vector<std::string> shown(kept.feeds.begin(), kept.feeds.begin() + std::min<std::size_t>(3, kept.feeds.size()));
    std::string suffix = kept.feeds.size() > 3 ? fmt::format(", +{} more", kept.feeds.size() - 3) : "";
    logger()->info("[EPG] Feed locks kept {} row(s) for {} channel(s) of source {} over the wipe (pinned to: {}{})",
        kept.programs, kept.rows, source_id, fmt::join(shown, ", "), suffix);
}

bool is_global_feed_ref(std::string_view feed_ref)
{
    return feed_ref.size() >= GLOBAL_FEED_PREFIX.size() && feed_ref.starts_with(GLOBAL_FEED_PREFIX);
}

Result<FeedLockClear> clear_feed_locked_programs(
    sqlite3* handle, std::string_view feed_ref, const std::unordered_set<std::string>& streams)
{
    FeedLockClear cleared;
    if (streams.empty())
        return cleared;
    // The pinned streams are collected first, and the block closes the query, so no read is open
    // on this connection while the rows are deleted.
    std::vector<std::string> pinned;
    {
        auto query = KEMRA_TRY(db::Statement::prepare(handle, FEED_PINNED_STREAMS));
        query.bind(1, feed_ref);
        while (KEMRA_TRY(query.step())) {
            auto stream = query.column_text(0);
            // A stream pinned to the feed but absent from `streams` keeps its old programmes,
            // since the new guide has nothing to put in their place.
            if (streams.contains(stream))
                pinned.push_back(std::move(stream));
        }
    }
    auto removal = KEMRA_TRY(db::Statement::prepare(handle, DELETE_STREAM_PROGRAMS));
    for (const auto& stream : pinned) {
        // The delete goes by stream id alone, so it removes the stream's programmes of every
        // source, not just those of the feed.
        removal.bind(1, stream);
        KEMRA_TRY(removal.run());
        ++cleared.streams;
        cleared.rows += static_cast<std::uint64_t>(sqlite3_changes(handle));
    }
    return cleared;
}

void clear_feed_locked_guides(const dvr::DvrDatabase& database, std::string_view source_id,
    std::string_view feed_ref, const std::unordered_set<std::string>& streams)
{
    // Only references that start with the global prefix get this treatment; for others the
    // database is not opened.
    if (!is_global_feed_ref(feed_ref) || streams.empty())
        return;
    auto cleared = with_busy_retry(database, [&]() -> Result<FeedLockClear> {
        std::lock_guard lock(epg_write_lock());
        auto connection = KEMRA_TRY(epg_connection(database));
        // Clearing runs under the write lock taken above, on this attempt's own connection;
        // clear_feed_locked_programs itself takes no lock.
        return clear_feed_locked_programs(connection.handle(), feed_ref, streams);
    });
    if (!cleared) {
        logger()->warn("[EPG] Could not replace feed-locked channel guides for source {}: {}", source_id,
            cleared.error().message);
        return;
    }
    if (cleared.value().streams > 0)
        logger()->info("[EPG] Replaced the guide for {} feed-locked channel(s) of source {} ({} row(s) cleared before "
                       "storing feed {})",
            cleared.value().streams, source_id, cleared.value().rows, feed_ref);
}

Result<std::uint64_t> save_epg_channel_overrides(const dvr::DvrDatabase& database, const ChannelOverrides& overrides,
    const std::optional<std::string>& feed_ref)
{
    if (overrides.empty())
        return 0;
    auto connection = KEMRA_TRY(epg_connection(database));
    sqlite3* handle = connection.handle();
    Result<std::uint64_t> outcome = [&]() -> Result<std::uint64_t> {
        KEMRA_TRY(db::exec(handle, "BEGIN IMMEDIATE"));
        // The two statements differ in their parameters: only the pinning one has a third, which
        // is why ?3 is bound only with a feed reference.
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, feed_ref ? PIN_OVERRIDE : PLAIN_OVERRIDE));
        std::uint64_t changed = 0;
        for (const auto& [stream, channel] : overrides) {
            statement.bind(1, stream);
            statement.bind(2, channel);
            if (feed_ref)
                statement.bind(3, *feed_ref);
            // Unlike a failed channel insert, one failed row here ends the attempt and the
            // rollback undoes them all.
            KEMRA_TRY(statement.run());
            // Rows the statement leaves alone add 0: of 10 matched streams with 4 pinned already,
            // the pinning statement answers 6.
            changed += static_cast<std::uint64_t>(sqlite3_changes(handle));
        }
        KEMRA_TRY(db::exec(handle, "COMMIT"));
        return changed;
    }();
    if (!outcome)
        rollback_if_open(handle);
    return outcome;
}

Result<std::uint64_t> save_epg_channel_overrides_with_retry(const dvr::DvrDatabase& database,
    const ChannelOverrides& overrides, const std::optional<std::string>& feed_ref)
{
    // The whole transaction is the unit repeated; a failed attempt has been rolled back before the
    // next begins.
    return with_busy_retry(database, [&] { return save_epg_channel_overrides(database, overrides, feed_ref); });
}

}
