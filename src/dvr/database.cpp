/*
 * Opens the DVR database and copies its write-ahead log back on request. open picks the file in
 * the data folder and hands it to open_at, which prepares folder and file, builds the pool,
 * switches the journal mode and then sets up the schema; a failure in the last two steps means no
 * database is returned. Both wal_checkpoint forms draw a connection from that pool and share
 * checkpoint_on, but differ in how long they may wait.
 */
#include "dvr/database.h"

#include "core/log.h"
#include "db/connection.h"
#include "db/statement.h"
#include "dvr/logger.h"
#include "dvr/schema.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "shell/app_handle.h"

#include <chrono>
#include <system_error>

namespace kemra::dvr {

namespace {

// The journal mode is a property of the file; the other settings hold only on
// the connection they run on.
Result<void> configure_wal_mode(const DvrDatabase& database)
{
    logger()->debug("[DVR DB] configure_wal_mode starting...");
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), "PRAGMA journal_mode = WAL"));
    std::string mode;
    if (KEMRA_TRY(statement.step()))
        mode = statement.column_text(0);
    statement = {};
    logger()->debug("[DVR DB] journal_mode = {}", mode);

    struct Setting {
        const char* sql;
        const char* warning;
    };
    constexpr Setting settings[] = {
        { "PRAGMA synchronous = NORMAL", "[DVR DB] Warning: Could not set synchronous = NORMAL: {}" },
        { "PRAGMA temp_store = MEMORY", "[DVR DB] Warning: Could not set temp_store = MEMORY: {}" },
        { "PRAGMA cache_size = -64000", "[DVR DB] Warning: Could not set cache_size: {}" },
        { "PRAGMA wal_autocheckpoint = 10000", "[DVR DB] Warning: Could not set wal_autocheckpoint: {}" },
    };
    // A setting that fails is logged and the loop goes on; none of them can stop the database from
    // opening.
    for (const auto& setting : settings) {
        if (auto done = db::exec(connection.handle(), setting.sql); !done)
            logger()->warn(fmt::runtime(setting.warning), done.error().message);
    }
    logger()->info("Database journal mode: {}, optimized for bulk operations", mode);
    if (mode != "wal")
        logger()->warn("WAL mode not enabled, got: {}", mode);
    logger()->debug("[DVR DB] WAL mode configured successfully: {} (optimized for bulk inserts)", mode);
    return {};
}

}

std::int64_t system_unix_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

db::PoolSettings DvrDatabase::standard_pool_settings(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout)
{
    db::PoolSettings settings;
    settings.path = path;
    settings.customizer = db::BusyTimeoutCustomizer { busy_timeout };
    return settings;
}

Result<std::shared_ptr<DvrDatabase>> DvrDatabase::open(shell::AppHandle& app)
{
    const auto& folder = app.paths().data;
    if (folder.empty())
        return Error { "Failed to get app data directory" };
    auto path = app.paths().data_file(platform::LIBRARY_FILE);
    return open_at(path, standard_pool_settings(path));
}

Result<std::shared_ptr<DvrDatabase>> DvrDatabase::open_at(
    const std::filesystem::path& path, db::PoolSettings settings, db::RetryPolicy retry, UnixClock clock)
{
    logger()->info("Initializing DVR database at: \"{}\"", path.string());
    if (auto folder = platform::create_private_folder(path.parent_path()); !folder)
        return Error::format("Failed to create database directory: {}", folder.error().message);
    // A file that cannot be narrowed still opens; the pool reports what cannot.
    if (auto prepared = platform::prepare_private_database(path); !prepared)
        logger()->warn("[DVR DB] {}", prepared.error().message);

    // The path argument wins over whatever the settings carried, so the pool opens the same file
    // that was prepared above.
    settings.path = path;
    auto pool = db::ConnectionPool::create(std::move(settings));
    if (!pool)
        return Error::format("Failed to create database pool: {}", pool.error().message);
    auto database = std::make_shared<DvrDatabase>(path, pool.release_value(), std::move(retry), std::move(clock));

    // Write-ahead logging first: the schema statements then cost no sync each.
    KEMRA_TRY(configure_wal_mode(*database));
    {
        // The inner scope hands the connection back to the pool before the database is returned.
        auto connection = KEMRA_TRY(database->get_connection());
        KEMRA_TRY(initialize_schema(connection.handle()));
    }
    logger()->info("DVR database initialized successfully");
    return database;
}

namespace {

Result<void> checkpoint_on(sqlite3* handle)
{
    // The lambda gives KEMRA_TRY a function of its own to return from: a failed prepare or step
    // lands in the local result instead of leaving checkpoint_on, and the statement is gone before
    // the PASSIVE retry.
    auto truncated = [&]() -> Result<void> {
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, "PRAGMA wal_checkpoint(TRUNCATE)"));
        if (!KEMRA_TRY(statement.step()))
            return Error { "wal_checkpoint answered no row" };
        auto busy = statement.column_int64(0);
        auto log_frames = statement.column_int64(1);
        auto checkpointed = statement.column_int64(2);
        // A blocked or partial checkpoint still counts as success and is not retried; only the log
        // tells. With log 120 and checkpointed 80, the partial warning is written.
        if (busy > 0)
            logger()->warn("[DVR DB] WAL checkpoint blocked by {} busy connection(s); WAL left intact (log={})", busy, log_frames);
        else if (log_frames > checkpointed)
            logger()->warn("[DVR DB] WAL checkpoint partial (log={}, checkpointed={})", log_frames, checkpointed);
        else
            logger()->info("[DVR DB] WAL checkpoint complete (log={})", log_frames);
        return {};
    }();
    if (truncated)
        return {};
    logger()->warn("[DVR DB] wal_checkpoint(TRUNCATE) failed ({}), retrying PASSIVE", truncated.error().message);
    return db::exec(handle, "PRAGMA wal_checkpoint(PASSIVE)");
}

}

Result<void> DvrDatabase::wal_checkpoint() const
{
    auto connection = KEMRA_TRY(get_connection());
    return checkpoint_on(connection.handle());
}

Result<void> DvrDatabase::wal_checkpoint(std::chrono::milliseconds bound) const
{
    // Taken before the pool is asked, so that waiting for a connection shortens the wait for
    // locks: with a bound of 2000 ms and 500 ms spent in the pool, 1500 ms are left.
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto pooled = m_pool->get(bound);
    if (!pooled)
        return Error::format(fmt::runtime(db::GET_CONNECTION_FAILED), pooled.error().message);
    auto connection = pooled.release_value();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative rest is raised to 0, which makes SQLite give up at once on a lock.
    sqlite3_busy_timeout(connection.handle(), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    // Kept rather than returned at once, so the time-out is put back after a failed checkpoint
    // too.
    auto result = checkpoint_on(connection.handle());
    // The connection goes back to the pool with the wait every other user expects.
    if (auto& customize = m_pool->settings().customizer)
        (void)customize(connection.handle());
    return result;
}

}
