/*
 * Reports on, empties and trims the logo cache, covering both the files in the folder and the rows
 * of logo_cache_meta. Each operation opens connections of its own through open_logo_cache_db() and
 * leaves the shared read connection alone. Pruning has three stages: logos past the age limit,
 * rows of repeated failures, then the oldest logos while the stored total exceeds the size limit.
 * The first and last stages collect their rows, close that connection and pass the list to
 * drop_logos(). Rows with a file_size of 0 count neither in the statistics nor towards the size
 * limit.
 */
#include "logo_cache/maintenance.h"

#include "core/log.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "logo_cache/logo_cache_db.h"
#include "logo_cache/logo_files.h"

#include <string>
#include <system_error>
#include <vector>

namespace kemra::logo_cache {

namespace {

// The part of a row needed to drop a logo: hash and extension give the file name, and file_size
// stays 0 unless the query selects it.
struct StoredLogo {
    std::string url_hash;
    std::string file_ext;
    std::int64_t file_size = 0;
};

// Rows of a query answering url_hash, file_ext and optionally file_size;
// unreadable rows are skipped, a statement that cannot be prepared fails.
Result<std::vector<StoredLogo>> collect(sqlite3* handle, const char* sql, std::optional<std::int64_t> parameter = {})
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
    if (parameter)
        statement.bind(1, *parameter);
    const bool with_size = sqlite3_column_count(statement.handle()) > 2;
    std::vector<StoredLogo> rows;
    while (true) {
        // A step that fails ends the loop just as the last row does, so the caller gets the rows
        // read so far.
        auto stepped = statement.step();
        if (!stepped || !stepped.value())
            break;
        if (statement.column_is_null(0) || statement.column_is_null(1))
            continue;
        rows.push_back({ statement.column_text(0), statement.column_text(1), with_size ? statement.column_int64(2) : 0 });
    }
    return rows;
}

// Removes the files first, then every row in one transaction. Failures are
// ignored: a file that stays behind has no row and goes with the next clear.
void drop_logos(LogoCacheState& state, const std::vector<StoredLogo>& logos)
{
    if (logos.empty())
        return;
    for (const auto& logo : logos)
        remove_logo_file(logo_file_path(state, logo.url_hash, logo.file_ext));
    auto connection = open_logo_cache_db(state);
    if (!connection)
        return;
    auto transaction = db::Transaction::begin_immediate(connection.value().handle());
    auto statement = db::Statement::prepare(connection.value().handle(), "DELETE FROM logo_cache_meta WHERE url_hash = ?1");
    if (!transaction || !statement)
        return;
    for (const auto& logo : logos) {
        statement.value().bind(1, logo.url_hash);
        (void)statement.value().run();
    }
    (void)transaction.value().commit();
}

Result<std::int64_t> stored_bytes(sqlite3* handle)
{
    // SUM over no rows is NULL in SQL; COALESCE makes that 0.
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, "SELECT COALESCE(SUM(file_size), 0) FROM logo_cache_meta WHERE file_size > 0"));
    if (!KEMRA_TRY(statement.step()))
        return std::int64_t { 0 };
    return statement.column_int64(0);
}

}

void to_json(Json& json, const LogoCacheStats& stats)
{
    json = Json::object();
    json["total_files"] = stats.total_files;
    json["total_bytes"] = stats.total_bytes;
    json["enabled"] = stats.enabled;
    json["max_bytes"] = stats.max_bytes;
    json["ttl_days"] = stats.ttl_days;
}

Result<LogoCacheStats> logo_cache_stats(LogoCacheState& state, bool enabled, std::uint64_t max_bytes, std::uint32_t ttl_days)
{
    // Creates the folder and the table when missing, so a first call can report zeros instead of
    // failing.
    KEMRA_TRY(init_logo_cache_db(state));
    auto connection = KEMRA_TRY(open_logo_cache_db(state));
    LogoCacheStats stats { .enabled = enabled, .max_bytes = max_bytes, .ttl_days = ttl_days };
    auto statement = db::Statement::prepare(connection.handle(), "SELECT COUNT(*), COALESCE(SUM(file_size), 0) FROM logo_cache_meta WHERE file_size > 0");
    // A query that cannot run leaves both counts at 0 and the call still succeeds.
    if (statement) {
        if (auto stepped = statement.value().step(); stepped && stepped.value()) {
            stats.total_files = static_cast<std::uint64_t>(statement.value().column_int64(0));
            stats.total_bytes = static_cast<std::uint64_t>(statement.value().column_int64(1));
        }
    }
    return stats;
}

Result<void> clear_logo_cache(LogoCacheState& state)
{
    std::error_code error;
    if (std::filesystem::exists(state.cache_dir, error)) {
        std::filesystem::directory_iterator entries(state.cache_dir, error);
        if (error)
            return Error { error.message() };
        for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error)
                break;
            // symlink_status() does not follow links, so symbolic links are skipped like
            // subfolders.
            std::error_code type_error;
            // Unlinking an open database succeeds on this platform and would
            // orphan the connections holding it; it is emptied below instead.
            if (it->symlink_status(type_error).type() != std::filesystem::file_type::regular || type_error
                || is_database_file(state, it->path()))
                continue;
            remove_logo_file(it->path());
        }
    }
    // Without a database file there are no rows to delete. VACUUM runs as a statement of its own
    // because SQLite refuses it inside a transaction.
    if (path_exists(state.db_path)) {
        if (auto connection = open_logo_cache_db(state)) {
            (void)db::exec(connection.value().handle(), "DELETE FROM logo_cache_meta;");
            (void)db::exec(connection.value().handle(), "VACUUM;");
        }
    }
    log::logger("kemra::logo_cache")->info("[LogoCache] Cleared logo cache files and SQLite metadata");
    return {};
}

Result<void> prune_logo_cache(LogoCacheState& state, std::uint64_t max_bytes, std::uint32_t ttl_days, std::int64_t now)
{
    // Checked before the initialisation, which would otherwise create an empty database just to
    // prune it.
    if (!path_exists(state.db_path))
        return {};
    KEMRA_TRY(init_logo_cache_db(state));

    // With ttl_days 7 the cutoff is now - 604800. A logo fetched exactly then stays, and a row
    // without a successful fetch is not matched.
    if (ttl_days != 0) {
        std::vector<StoredLogo> expired;
        {
            auto connection = KEMRA_TRY(open_logo_cache_db(state));
            expired = KEMRA_TRY(collect(connection.handle(),
                "SELECT url_hash, file_ext FROM logo_cache_meta WHERE last_fetched IS NOT NULL AND last_fetched < ?1",
                now - static_cast<std::int64_t>(ttl_days) * SECONDS_PER_DAY));
        }
        drop_logos(state, expired);
    }

    if (auto connection = open_logo_cache_db(state)) {
        auto statement = db::Statement::prepare(connection.value().handle(),
            "DELETE FROM logo_cache_meta WHERE fail_count >= ?1 AND last_failed_at IS NOT NULL AND last_failed_at < ?2");
        if (statement) {
            // A row with only two failures stays, however old they are; a success in between sets
            // the count back to 0.
            statement.value().bind(1, std::int64_t { 3 });
            statement.value().bind(2, now - FAILED_ROW_LIFETIME_SECONDS);
            (void)statement.value().run();
        }
    }

    if (max_bytes == 0)
        return {};
    std::vector<StoredLogo> oldest_first;
    std::uint64_t total = 0;
    {
        // Measured after the age limit was applied, so the rows it deleted no longer count.
        auto connection = KEMRA_TRY(open_logo_cache_db(state));
        auto bytes = stored_bytes(connection.handle());
        if (!bytes)
            return {};
        total = static_cast<std::uint64_t>(std::max<std::int64_t>(0, bytes.value()));
        if (total <= max_bytes)
            return {};
        oldest_first = KEMRA_TRY(collect(connection.handle(),
            "SELECT url_hash, file_ext, file_size FROM logo_cache_meta WHERE file_size > 0 ORDER BY last_fetched ASC"));
    }
    std::vector<StoredLogo> over;
    for (auto& logo : oldest_first) {
        // With a total of 1000, a limit of 600 and sizes 300, 200 and 400, the total falls to 700,
        // then 500: two logos go and the third stays.
        if (max_bytes >= total)
            break;
        const auto size = static_cast<std::uint64_t>(logo.file_size);
        // The total and the rows come from separate queries and may disagree; stopping at 0 keeps
        // the unsigned total from wrapping around.
        total = size >= total ? 0 : total - size;
        over.push_back(std::move(logo));
    }
    drop_logos(state, over);
    // The deletions went to the write-ahead log; fold it back so the folder shrinks too.
    if (auto connection = open_logo_cache_db(state))
        (void)db::exec(connection.value().handle(), "PRAGMA wal_checkpoint(TRUNCATE);");
    return {};
}

}
