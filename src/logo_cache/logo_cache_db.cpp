/*
 * Opens the SQLite database behind the logo cache and keeps two connections to it: one given to a
 * LogoRowWriter for changes, one shared for reads along with its prepared statements.
 * init_logo_cache_db has to succeed before either is used. It may be called before every lookup,
 * since it returns quickly when all is in place and rebuilds both connections when the folder or
 * database file has gone. write_logo_row hands a change to whichever writer is current.
 */
#include "logo_cache/logo_cache_db.h"

#include "core/ascii.h"
#include "core/log.h"
#include "db/pool.h"
#include "db/transaction.h"
#include "logo_cache/logo_files.h"

#include <string>
#include <system_error>
#include <utility>

namespace kemra::logo_cache {

namespace {

// Run at each initialisation, hence IF NOT EXISTS. A table that already exists stays as it is, so
// a column added here would not reach existing databases.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS logo_cache_meta (
    url_hash TEXT PRIMARY KEY,
    original_url TEXT NOT NULL,
    etag TEXT,
    last_modified TEXT,
    last_fetched INTEGER,
    fail_count INTEGER NOT NULL DEFAULT 0,
    last_failed_at INTEGER,
    file_ext TEXT NOT NULL,
    file_size INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_logo_cache_last_fetched ON logo_cache_meta(last_fetched);
CREATE INDEX IF NOT EXISTS idx_logo_cache_last_failed ON logo_cache_meta(last_failed_at);
)sql";

// The flag alone is not enough: the folder or file can be deleted while the program runs.
bool is_ready(const LogoCacheState& state)
{
    return state.initialised.load() && path_exists(state.cache_dir) && path_exists(state.db_path);
}

// The journal mode belongs to the file, and a switch can fail without an error
// when another connection holds it, so the answer is what counts.
Result<void> switch_to_wal(sqlite3* handle, const db::RetryPolicy& retry)
{
    auto mode = db::with_busy_retry(retry, [handle]() -> Result<std::string> {
        auto statement = KEMRA_TRY(db::Statement::prepare(handle, "PRAGMA journal_mode = WAL;"));
        if (!KEMRA_TRY(statement.step()))
            return Error { "no journal mode answered" };
        return statement.column_text(0);
    });
    if (!mode)
        return Error::format("{}: {}", WAL_FAILED, mode.error().message);
    // When SQLite cannot switch, it may answer the mode still in force, such as "delete", without
    // an error.
    if (ascii_lower(mode.value()) != "wal")
        return Error::format("{}: the journal mode is still {}", WAL_FAILED, mode.value());
    return {};
}

// Keeps the detailed cause in the log, while callers get a fixed message.
void log_cause(std::string_view what, std::string_view cause)
{
    log::logger("kemra::logo_cache")->warn("[LogoCache] {}: {}", what, cause);
}

}

Result<db::Connection> open_logo_cache_db(const LogoCacheState& state)
{
    // With NOMUTEX SQLite does no locking of its own on the connection, so two threads must not
    // use one at the same time.
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    auto connection = db::Connection::open(state.db_path, flags);
    if (!connection) {
        log_cause(OPEN_DB_FAILED, connection.error().message);
        return Error { OPEN_DB_FAILED };
    }
    // The time-out first: the switch to WAL below is what meets other connections' locks.
    auto configured = db::BusyTimeoutCustomizer { state.db_settings.busy_timeout }(connection.value().handle());
    if (configured)
        configured = switch_to_wal(connection.value().handle(), state.db_settings.wal_retry);
    if (!configured) {
        log_cause(OPEN_DB_FAILED, configured.error().message);
        return Error { OPEN_DB_FAILED };
    }
    // A cache loses at most its last writes on a power cut with this, not its consistency.
    (void)db::exec(connection.value().handle(), "PRAGMA synchronous = NORMAL;");
    return connection;
}

Result<db::Statement*> SharedLogoDb::statement(const char* sql)
{
    for (auto& [text, statement] : m_shared.statements) {
        if (text == sql) {
            // An earlier use may have stopped midway; this clears its position and its bound
            // values.
            statement.reset();
            statement.clear_bindings();
            return &statement;
        }
    }
    auto prepared = KEMRA_TRY(db::Statement::prepare(m_shared.connection->handle(), sql));
    // The pointer leads into the shared list and is void once init_logo_cache_db clears that list.
    return &m_shared.statements.emplace_back(sql, std::move(prepared)).second;
}

Result<void> init_logo_cache_db(LogoCacheState& state)
{
    if (is_ready(state))
        return {};
    std::lock_guard init(state.init_mutex);
    // Another thread may have finished the work while this one waited for the mutex.
    if (is_ready(state))
        return {};
    // Lookups wait here while the database is opened anew, rather than use
    // connections to a file that may have been removed.
    state.initialised.store(false);
    std::error_code error;
    if (!std::filesystem::is_directory(state.cache_dir, error)) {
        std::filesystem::create_directories(state.cache_dir, error);
        if (error) {
            log_cause(CREATE_DIR_FAILED, error.message());
            // On this and the later failures the flag stays false, so the next call tries again
            // from the start.
            return Error { CREATE_DIR_FAILED };
        }
    }
    // This connection creates the tables and then passes to the writer. The reader is opened
    // afterwards and so finds them in place.
    auto connection = KEMRA_TRY(open_logo_cache_db(state));
    if (auto schema = db::exec(connection.handle(), SCHEMA); !schema) {
        log_cause(SCHEMA_FAILED, schema.error().message);
        return Error { SCHEMA_FAILED };
    }
    auto writer = LogoRowWriter::start(std::move(connection), state.db_settings.max_batch);
    if (!writer) {
        log_cause(WRITER_START_FAILED, writer.error().message);
        return Error { WRITER_START_FAILED };
    }
    auto reader = KEMRA_TRY(open_logo_cache_db(state));
    {
        std::lock_guard lock(state.shared.mutex);
        // The statements belong to the old connection and must go before it is replaced.
        state.shared.statements.clear();
        state.shared.connection = std::move(reader);
    }
    // The writer from before commits what it was given before it goes.
    std::shared_ptr<LogoRowWriter> previous;
    {
        std::lock_guard lock(state.writer_mutex);
        previous = std::exchange(state.writer, writer.release_value());
    }
    // Stopped after writer_mutex is released, so write_logo_row can already reach the new writer
    // while the old one finishes.
    if (previous)
        previous->stop();
    // Set last, so no thread takes the quick way out before both new connections are in place.
    state.initialised.store(true);
    return {};
}

Result<void> write_logo_row(LogoCacheState& state, LogoRowChange change)
{
    std::shared_ptr<LogoRowWriter> writer;
    {
        std::lock_guard lock(state.writer_mutex);
        // The copy keeps the writer alive if it is replaced meanwhile, and the write itself runs
        // without the mutex. There is no writer until a first initialisation has got that far.
        writer = state.writer;
    }
    if (!writer)
        return Error { WRITER_STOPPED };
    return writer->write(std::move(change));
}

}
