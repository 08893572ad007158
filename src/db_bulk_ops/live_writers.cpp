/*
 * Writes channels, categories, guide programmes and channel and source metadata to SQLite, and
 * deletes channels and categories by id. The public functions hand a callback to counted_write or
 * plain_write, which supply the connection handle, and log the outcome once the write succeeded.
 * The upserts and the programme replacement also sit inside with_busy_retry, so their bodies may
 * run more than once and must start from fresh counters each time. Parameters are bound by number,
 * which ties each column list to the bind calls that go with it. Channel links are a derived
 * table, rebuilt from the stored category_ids after the channels are written.
 */
#include "core/log.h"
#include "db/connection.h"
#include "db_bulk_ops/logger.h"
#include "db_bulk_ops/write_call.h"
#include "db_bulk_ops/writers.h"

#include <algorithm>
#include <set>

namespace kemra::db_bulk_ops {

using detail::excluded;

namespace {

// The order is a contract with bind_channel: the n-th name here belongs to parameter n there.
// Adding a column means changing both, and moving one without the other would store values in the
// wrong column.
const std::vector<std::string_view> CHANNEL_COLUMNS = { "stream_id", "source_id", "category_ids", "name",
    "channel_num", "is_favorite", "enabled", "stream_type", "stream_icon", "epg_channel_id", "added", "custom_sid",
    "tv_archive", "direct_source", "direct_url", "xmltv_id", "series_no", "live", "provider_order", "is_adult",
    "xtream_stream_id", "tv_archive_duration", "catchup_type", "catchup_source", "catchup_days" };

// Matches the nine numbered binds in upsert_categories, position by position.
const std::vector<std::string_view> CATEGORY_COLUMNS = { "category_id", "source_id", "category_name", "parent_id",
    "enabled", "display_order", "channel_count", "filter_words", "folder_id" };

// Matches the eleven numbered binds in upsert_channel_metadata, position by position.
const std::vector<std::string_view> METADATA_COLUMNS = { "stream_id", "source_id", "resolution_width",
    "resolution_height", "fps", "audio_channels", "quality_label", "video_bitrate_kbps", "audio_bitrate_kbps",
    "bitrate_kbps", "last_updated" };

// Binds all 25 parameters for every row. The statement is reused, so a parameter left out here
// could carry over the value of the row before.
void bind_channel(db::Statement& statement, const BulkChannel& channel)
{
    statement.bind(1, channel.stream_id);
    statement.bind(2, channel.source_id);
    statement.bind(3, channel.category_ids);
    statement.bind(4, channel.name);
    statement.bind(5, channel.channel_num);
    statement.bind(6, channel.is_favorite);
    statement.bind(7, channel.enabled);
    statement.bind(8, channel.stream_type);
    statement.bind(9, channel.stream_icon);
    statement.bind(10, channel.epg_channel_id);
    statement.bind(11, channel.added);
    statement.bind(12, channel.custom_sid);
    statement.bind(13, channel.tv_archive);
    statement.bind(14, channel.direct_source);
    statement.bind(15, channel.direct_url);
    statement.bind(16, channel.xmltv_id);
    statement.bind(17, channel.series_no);
    statement.bind(18, channel.live);
    statement.bind(19, channel.provider_order);
    statement.bind(20, channel.is_adult);
    statement.bind(21, channel.xtream_stream_id);
    statement.bind(22, channel.tv_archive_duration);
    statement.bind(23, channel.catchup_type);
    statement.bind(24, channel.catchup_source);
    statement.bind(25, channel.catchup_days);
}

// The links of every channel of the source, not only of the written rows, are
// derived again from category_ids. A channel whose stored list is not JSON
// gets no links and a warning, so one bad row cannot block its whole source.
Result<void> rebuild_links(sqlite3* handle, const std::string& source_id)
{
    // An aggregate without GROUP BY yields one row even when nothing matches, so the count decides
    // whether to warn, not the presence of a row.
    auto invalid = KEMRA_TRY(db::Statement::prepare(handle,
        "SELECT COUNT(*), MIN(stream_id) FROM channels WHERE source_id = ?1 AND category_ids IS NOT NULL"
        " AND NOT json_valid(category_ids)"));
    invalid.bind(1, source_id);
    if (KEMRA_TRY(invalid.step()) && invalid.column_int64(0) > 0) {
        logger()->warn("[DB] Skipped the category links of {} channels of source {} whose category_ids is not valid JSON (first: {})",
            invalid.column_int64(0), source_id, invalid.column_text(1));
    }
    // The count was stepped only to its first row. Dropping the statement here keeps that read
    // from staying open during the writes below.
    invalid = {};

    // Old links go first, so a category that has left a channel's list also loses its link; the
    // insert alone could only add.
    auto clear = KEMRA_TRY(db::Statement::prepare(handle, "DELETE FROM channel_categories WHERE source_id = ?1"));
    clear.bind(1, source_id);
    KEMRA_TRY(clear.run());
    // json_each produces one row per list element: ["3","7"] gives two links. The CASE turns
    // invalid text into NULL, for which json_each yields no rows, where the raw text would raise
    // an error and end the statement. OR IGNORE passes over a link that would break a uniqueness
    // constraint, such as a category listed twice.
    auto link = KEMRA_TRY(db::Statement::prepare(handle,
        "INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id)"
        " SELECT stream_id, source_id, value FROM channels,"
        " json_each(CASE WHEN json_valid(channels.category_ids) THEN channels.category_ids END)"
        " WHERE source_id = ?1"));
    link.bind(1, source_id);
    return link.run();
}

// One complete attempt. The counters, the set of sources and the row buffer are all local, so a
// retry starts clean. It also calls rows again from index 0, which means the callback must be able
// to deliver the same rows twice.
Result<BulkWriteResult> upsert_channels_once(const dvr::DvrDatabase& database, std::size_t count, const ChannelRows& rows)
{
    return detail::counted_write(database, [&](sqlite3* handle) -> Result<BulkWriteResult> {
        auto sql = detail::upsert_sql("channels", "stream_id", CHANNEL_COLUMNS, [](std::string_view column) {
            // An incoming NULL keeps the stored flag, but a real value replaces it: stored 1 with
            // incoming NULL stays 1, with incoming 0 becomes 0. The category writer uses the
            // reverse order of operands.
            if (column == "is_favorite" || column == "enabled")
                return fmt::format("COALESCE(excluded.{0}, channels.{0})", column);
            return excluded(column);
        });
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
        BulkWriteResult result;
        std::set<std::string> sources;
        // One buffer serves every row, so the callback has to set each member; whatever it skips
        // still holds the previous channel's value.
        BulkChannel channel;
        for (std::size_t i = 0; i < count; ++i) {
            rows(i, channel);
            bind_channel(statement, channel);
            if (KEMRA_TRY(detail::run_upsert(statement, handle)))
                ++result.inserted;
            else
                ++result.updated;
            // Collects each source once, so its links are rebuilt a single time however many rows
            // it has. Rows with an empty source_id are written but trigger no rebuild.
            if (!channel.source_id.empty() && !sources.contains(channel.source_id))
                sources.insert(channel.source_id);
        }
        // The links are read from the stored category_ids, so the rebuild has to wait until all
        // rows are in. The upsert statement is dropped first, as it is no longer needed.
        statement = {};
        for (const auto& source : sources)
            KEMRA_TRY(rebuild_links(handle, source));
        return result;
    });
}

// SQLite's own limit on bound parameters, kept well below so statements stay small.
std::size_t ids_per_statement(sqlite3* handle)
{
    // A new limit of -1 asks SQLite for the current value without changing it.
    int limit = sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // A limit of 32766 becomes 10000 and one of 999 stays 999. The lower bound of 1 keeps the
    // slice from being zero, which would leave the loop in delete_by_ids stuck at the same id.
    return static_cast<std::size_t>(std::clamp(limit, 1, 10'000));
}

// A count of 3 gives "?, ?, ?". Only the placeholders go into the SQL; the ids themselves are
// bound. Three characters per entry is slightly more than needed, so the string does not grow.
std::string placeholders(std::size_t count)
{
    std::string list;
    list.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
        list += i ? ", ?" : "?";
    return list;
}

// Deletes by id in slices below the parameter limit, all inside the caller's
// transaction. Answers the rows removed by the first statement of each slice.
Result<std::uint64_t> delete_by_ids(sqlite3* handle, const std::vector<std::string>& ids,
    const std::vector<std::string_view>& statements)
{
    std::uint64_t deleted = 0;
    auto slice = ids_per_statement(handle);
    // With a slice of 10000, 25000 ids are handled as 10000, 10000 and 5000. An empty list skips
    // the loop and answers 0 without running any SQL.
    for (std::size_t first = 0; first < ids.size(); first += slice) {
        auto count = std::min(slice, ids.size() - first);
        auto list = placeholders(count);
        for (std::size_t s = 0; s < statements.size(); ++s) {
            // Each statement text has to end in IN, because the parenthesised list is appended to
            // it. The SQL is prepared anew per slice, as the last one may be shorter.
            auto statement = KEMRA_TRY(db::Statement::prepare(handle, fmt::format("{} ({})", statements[s], list)));
            for (std::size_t i = 0; i < count; ++i)
                statement.bind(static_cast<int>(i + 1), ids[first + i]);
            KEMRA_TRY(statement.run());
            // Later statements clean up dependent rows, and adding their changes would inflate the
            // number reported. The statement that defines the count must therefore come first in
            // the list.
            if (s == 0)
                deleted += static_cast<std::uint64_t>(statement.changes());
        }
    }
    return deleted;
}

}

// Adapts a vector to the row callback, so both overloads share one path. Each row is assigned
// whole, which meets the rule that no member may survive from the row before, and it can be
// replayed on a retry.
Result<BulkWriteResult> upsert_channels(const dvr::DvrDatabase& database, const std::vector<BulkChannel>& channels)
{
    return upsert_channels(database, channels.size(), [&](std::size_t index, BulkChannel& row) { row = channels[index]; });
}

// The retry surrounds the entire attempt, links included. A final failure returns before the log
// line, so only completed writes are logged.
Result<BulkWriteResult> upsert_channels(const dvr::DvrDatabase& database, std::size_t count, const ChannelRows& rows)
{
    auto result = KEMRA_TRY(db::with_busy_retry(database.retry_policy(), [&] { return upsert_channels_once(database, count, rows); }));
    logger()->info("Bulk upsert channels: {} inserted, {} updated in {}ms", result.inserted, result.updated, result.duration_ms);
    return result;
}

Result<BulkWriteResult> upsert_categories(const dvr::DvrDatabase& database, const std::vector<BulkCategory>& categories)
{
    auto result = KEMRA_TRY(db::with_busy_retry(database.retry_policy(), [&] {
        return detail::counted_write(database, [&](sqlite3* handle) -> Result<BulkWriteResult> {
            // The user's choices win over the provider's: a new value only fills a NULL.
            auto sql = detail::upsert_sql("categories", "category_id", CATEGORY_COLUMNS, [](std::string_view column) {
                // A stored enabled of 0 stays 0 when the provider sends 1; only a stored NULL
                // takes the 1. The name, parent, source and channel count still follow the
                // incoming row.
                if (column == "enabled" || column == "display_order" || column == "filter_words" || column == "folder_id")
                    return fmt::format("COALESCE(categories.{0}, excluded.{0})", column);
                return excluded(column);
            });
            return detail::upsert_rows(handle, sql, categories, [](db::Statement& s, const BulkCategory& category) {
                s.bind(1, category.category_id);
                s.bind(2, category.source_id);
                s.bind(3, category.category_name);
                s.bind(4, category.parent_id);
                s.bind(5, category.enabled);
                s.bind(6, category.display_order);
                s.bind(7, category.channel_count);
                s.bind(8, category.filter_words);
                s.bind(9, category.folder_id);
            });
        });
    }));
    logger()->info("Bulk upsert categories: {} inserted, {} updated in {}ms", result.inserted, result.updated, result.duration_ms);
    return result;
}

// Clears the source's programmes and inserts the new ones within one counted_write callback. The
// delete goes by the source_id argument and the insert by each programme's own source_id, so
// callers need to pass programmes of that same source.
Result<BulkWriteResult> replace_programs(
    const dvr::DvrDatabase& database, const std::string& source_id, const std::vector<BulkProgram>& programs)
{
    // Lives outside the callback because BulkWriteResult has no place for it and the log below
    // needs it.
    std::uint64_t skipped = 0;
    auto result = KEMRA_TRY(db::with_busy_retry(database.retry_policy(), [&] {
        // Each attempt starts again at zero, or a retry would add its skipped rows to those of the
        // attempt that failed.
        skipped = 0;
        return detail::counted_write(database, [&](sqlite3* handle) -> Result<BulkWriteResult> {
            BulkWriteResult result;
            // Channels pinned to another guide source keep that source's programmes
            // until they ended more than a day ago.
            auto clear = KEMRA_TRY(db::Statement::prepare(handle,
                "DELETE FROM programs WHERE source_id = ?1 AND (stream_id NOT IN (SELECT stream_id FROM epg_channel_overrides"
                " WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) != '' AND epg_source_id != ?1)"
                " OR COALESCE(end, '') < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 day'))"));
            clear.bind(1, source_id);
            KEMRA_TRY(clear.run());
            // Read right after the run and before the statement is dropped, so the number belongs
            // to this delete.
            result.deleted = static_cast<std::uint64_t>(clear.changes());
            clear = {};

            auto insert = KEMRA_TRY(db::Statement::prepare(handle,
                "INSERT OR IGNORE INTO programs (id, stream_id, title, subtitle, description, start, end, source_id)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
            for (const auto& program : programs) {
                insert.bind(1, program.id);
                insert.bind(2, program.stream_id);
                insert.bind(3, program.title);
                insert.bind(4, program.subtitle);
                insert.bind(5, program.description);
                insert.bind(6, program.start);
                insert.bind(7, program.end);
                insert.bind(8, program.source_id);
                KEMRA_TRY(insert.run());
                // An ignored insert changes 0 rows and raises no error, so the change count is the
                // only sign of it. This covers clashes with programmes the delete kept as well as
                // repeats within the given list.
                if (insert.changes() == 1)
                    ++result.inserted;
                else
                    ++skipped;
            }
            return result;
        });
    }));
    if (skipped > 0)
        logger()->info("Skipped {} duplicate EPG programs", skipped);
    logger()->info("Bulk replace programs for {}: {} deleted, {} inserted in {}ms", source_id, result.deleted,
        result.inserted, result.duration_ms);
    return result;
}

Result<BulkWriteResult> upsert_channel_metadata(
    const dvr::DvrDatabase& database, const std::vector<BulkChannelMetadata>& items)
{
    auto result = KEMRA_TRY(db::with_busy_retry(database.retry_policy(), [&] {
        return detail::counted_write(database, [&](sqlite3* handle) -> Result<BulkWriteResult> {
            // A probe that did not measure a value keeps the one measured before.
            auto sql = detail::upsert_sql("channelMetadata", "stream_id", METADATA_COLUMNS, [](std::string_view column) {
                // These two are overwritten with each write, even by NULL. For the measured
                // columns a NULL keeps what is stored: an fps of 50 survives an item without fps.
                if (column == "source_id" || column == "last_updated")
                    return excluded(column);
                return fmt::format("COALESCE(excluded.{0}, channelMetadata.{0})", column);
            });
            auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
            BulkWriteResult result;
            for (const auto& item : items) {
                statement.bind(1, item.stream_id);
                statement.bind(2, item.source_id);
                statement.bind(3, item.resolution_width);
                statement.bind(4, item.resolution_height);
                statement.bind(5, item.fps);
                statement.bind(6, item.audio_channels);
                statement.bind(7, item.quality_label);
                statement.bind(8, item.video_bitrate_kbps);
                statement.bind(9, item.audio_bitrate_kbps);
                statement.bind(10, item.bitrate_kbps);
                statement.bind(11, item.last_updated);
                KEMRA_TRY(statement.run());
                // Counts every row written, whether new or already there; updated stays 0, and the
                // log line speaks of upserted rows accordingly.
                ++result.inserted;
            }
            return result;
        });
    }));
    logger()->info("[DB] Bulk upserted {} channelMetadata rows in {}ms", result.inserted, result.duration_ms);
    return result;
}

// Tries an update first and inserts only if the source has no row yet. Fields left empty keep
// their stored values, so callers can send just the ones that changed.
Result<void> upsert_source_meta(const dvr::DvrDatabase& database, const SourceMetaUpdate& meta)
{
    return db::with_busy_retry(database.retry_policy(), [&] {
        return detail::plain_write<void>(database, [&](sqlite3* handle) -> Result<void> {
            // Binds the twelve shared fields from a given start, since the two statements place
            // source_id differently: the update uses 1 to 12 with source_id at 13, the insert has
            // source_id at 1 and the fields at 2 to 13.
            auto bind_fields = [&](db::Statement& statement, int first) {
                statement.bind(first + 0, meta.epg_url);
                statement.bind(first + 1, meta.last_synced);
                statement.bind(first + 2, meta.vod_last_synced);
                statement.bind(first + 3, meta.channel_count);
                statement.bind(first + 4, meta.category_count);
                statement.bind(first + 5, meta.vod_movie_count);
                statement.bind(first + 6, meta.vod_series_count);
                statement.bind(first + 7, meta.expiry_date);
                statement.bind(first + 8, meta.active_cons);
                statement.bind(first + 9, meta.max_connections);
                statement.bind(first + 10, meta.error);
                statement.bind(first + 11, meta.epg_timeshift_hours);
            };
            // Because of COALESCE, an empty field cannot set a column back to NULL; replacing an
            // old error takes a non-null value.
            auto update = KEMRA_TRY(db::Statement::prepare(handle,
                "UPDATE sourcesMeta SET epg_url = COALESCE(?1, epg_url), last_synced = COALESCE(?2, last_synced),"
                " vod_last_synced = COALESCE(?3, vod_last_synced), channel_count = COALESCE(?4, channel_count),"
                " category_count = COALESCE(?5, category_count), vod_movie_count = COALESCE(?6, vod_movie_count),"
                " vod_series_count = COALESCE(?7, vod_series_count), expiry_date = COALESCE(?8, expiry_date),"
                " active_cons = COALESCE(?9, active_cons), max_connections = COALESCE(?10, max_connections),"
                " error = COALESCE(?11, error), epg_timeshift_hours = COALESCE(?12, epg_timeshift_hours)"
                " WHERE source_id = ?13"));
            bind_fields(update, 1);
            update.bind(13, meta.source_id);
            KEMRA_TRY(update.run());
            // SQLite counts a matched row as changed even if its values stay the same, so zero
            // really means there is no row for this source.
            if (update.changes() > 0)
                return {};
            update = {};
            // A first row takes the fields as they are, with no stored value to fall back on.
            auto insert = KEMRA_TRY(db::Statement::prepare(handle,
                "INSERT INTO sourcesMeta (source_id, epg_url, last_synced, vod_last_synced, channel_count, category_count,"
                " vod_movie_count, vod_series_count, expiry_date, active_cons, max_connections, error, epg_timeshift_hours)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"));
            insert.bind(1, meta.source_id);
            bind_fields(insert, 2);
            return insert.run();
        });
    });
}

Result<std::uint64_t> delete_channels(const dvr::DvrDatabase& database, const std::vector<std::string>& stream_ids)
{
    // The channels statement stands first because delete_by_ids reports only that one's count. The
    // second removes the links of the same ids, so none are left pointing at deleted channels.
    auto deleted = KEMRA_TRY(detail::plain_write<std::uint64_t>(database, [&](sqlite3* handle) {
        return delete_by_ids(handle, stream_ids,
            { "DELETE FROM channels WHERE stream_id IN", "DELETE FROM channel_categories WHERE stream_id IN" });
    }));
    logger()->info("Bulk deleted {} channels", deleted);
    return deleted;
}

Result<std::uint64_t> delete_categories(const dvr::DvrDatabase& database, const std::vector<std::string>& category_ids)
{
    // A single statement, so only rows of categories are addressed here; category_ids in channels
    // and the rows of channel_categories are not touched by this SQL.
    auto deleted = KEMRA_TRY(detail::plain_write<std::uint64_t>(database, [&](sqlite3* handle) {
        return delete_by_ids(handle, category_ids, { "DELETE FROM categories WHERE category_id IN" });
    }));
    logger()->info("Bulk deleted {} categories", deleted);
    return deleted;
}

}
