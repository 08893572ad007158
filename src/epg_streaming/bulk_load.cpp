/*
 * Takes the secondary indexes off the programs table before a bulk load and puts them back
 * afterwards, since inserting rows is cheaper with fewer indexes to maintain. Both directions go
 * through run_locked, which holds the guide's write lock and retries when the database is busy.
 * The rebuild can also run as the body of a background thread.
 */
#include "epg_streaming/bulk_load.h"

#include "core/log.h"
#include "db/connection.h"
#include "epg_streaming/epg_database.h"
#include "epg_streaming/logger.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace kemra::epg_streaming {

namespace {

// Each name here must also be created in CREATE_INDEXES, or a dropped index would not come back.
constexpr std::array<std::string_view, 3> SECONDARY_INDEXES { "idx_programs_time", "idx_programs_source",
    "idx_programs_title" };

constexpr const char* CREATE_INDEXES = "CREATE INDEX IF NOT EXISTS idx_programs_stream ON programs(stream_id);"
                                       "CREATE INDEX IF NOT EXISTS idx_programs_time ON programs(start, end);"
                                       "CREATE INDEX IF NOT EXISTS idx_programs_source ON programs(source_id);"
                                       "CREATE INDEX IF NOT EXISTS idx_programs_title ON programs(title COLLATE NOCASE);";

// Building an index sorts the whole table: with SQLite's defaults the sort
// and its page cache grow with the table. A bounded cache and a file-backed
// temporary store keep the memory flat; the pooled connection gets its own
// settings back afterwards.
constexpr const char* BOUNDED_BUILD = "PRAGMA cache_size = -16384; PRAGMA temp_store = FILE";

int integer_pragma(sqlite3* handle, const char* sql, int fallback)
{
    sqlite3_stmt* statement = nullptr;
    int value = fallback;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

Result<void> run_locked(const dvr::DvrDatabase& database, const std::string& sql, bool bounded = false)
{
    return with_busy_retry(database, [&]() -> Result<void> {
        // Taken inside the retried body, so the lock is released when an attempt ends. The
        // connection is declared later and therefore goes back before the lock is let go.
        std::lock_guard lock(epg_write_lock());
        auto connection = KEMRA_TRY(epg_connection(database));
        sqlite3* handle = connection.handle();
        if (!bounded)
            return db::exec(handle, sql);
        // Read before the bounded settings replace them; the fallbacks are SQLite's usual
        // defaults, where a negative cache size counts KiB.
        int cache_size = integer_pragma(handle, "PRAGMA cache_size", -2000);
        int temp_store = integer_pragma(handle, "PRAGMA temp_store", 0);
        (void)db::exec(handle, BOUNDED_BUILD);
        // The result is held back until the old settings are restored, so a failed build restores
        // them too.
        auto built = db::exec(handle, sql);
        (void)db::exec(handle, fmt::format("PRAGMA cache_size = {}; PRAGMA temp_store = {}", cache_size, temp_store));
        return built;
    });
}

}

Result<void> drop_programs_secondary_indexes(const dvr::DvrDatabase& database)
{
    std::string batch;
    for (auto name : SECONDARY_INDEXES) {
        // Puts separators only between statements, giving "DROP ...;DROP ...;DROP ...".
        if (!batch.empty())
            batch += ";";
        batch += fmt::format("DROP INDEX IF EXISTS {}", name);
    }
    KEMRA_TRY(run_locked(database, batch));
    logger()->info("[EPG] Dropped {} secondary indexes on programs for bulk load (kept idx_programs_stream)",
        SECONDARY_INDEXES.size());
    return {};
}

Result<void> rebuild_programs_indexes(const dvr::DvrDatabase& database)
{
    // IF NOT EXISTS makes this repeatable: indexes already present are left alone.
    KEMRA_TRY(run_locked(database, CREATE_INDEXES, true));
    logger()->info("[EPG] Recreated secondary indexes on programs (all 4 present)");
    return {};
}

// Holding the shared pointer by value keeps the database alive while the thread runs. Nobody
// receives a result, so a failure is only logged.
void epg_index_rebuild_thread(std::shared_ptr<dvr::DvrDatabase> database)
{
    auto rebuilt = rebuild_programs_indexes(*database);
    if (rebuilt)
        logger()->info("[EPG] Background programs index rebuild complete");
    else
        logger()->error("[EPG] Background programs index rebuild failed (recreated on next app start): {}",
            rebuilt.error().message);
}

}
