#include "logo_cache/logo_cache_db.h"

#include "core/log.h"
#include "logo_cache/logo_files.h"

#include <system_error>

namespace kemra::logo_cache {

namespace {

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

void log_cause(std::string_view what, std::string_view cause)
{
    log::logger("kemra::logo_cache")->warn("[LogoCache] {}: {}", what, cause);
}

}

Result<db::Connection> open_logo_cache_db(const LogoCacheState& state)
{
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    auto connection = db::Connection::open(state.db_path, flags);
    if (!connection) {
        log_cause(OPEN_DB_FAILED, connection.error().message);
        return Error { OPEN_DB_FAILED };
    }
    (void)db::exec(connection.value().handle(), "PRAGMA journal_mode = WAL;");
    (void)db::exec(connection.value().handle(), "PRAGMA busy_timeout = 5000;");
    // A cache loses at most its last writes on a power cut with this, not its consistency.
    (void)db::exec(connection.value().handle(), "PRAGMA synchronous = NORMAL;");
    return connection;
}

Result<db::Statement*> SharedLogoDb::statement(const char* sql)
{
    for (auto& [text, statement] : m_shared.statements) {
        if (text == sql) {
            statement.reset();
            statement.clear_bindings();
            return &statement;
        }
    }
    auto prepared = KEMRA_TRY(db::Statement::prepare(m_shared.connection->handle(), sql));
    return &m_shared.statements.emplace_back(sql, std::move(prepared)).second;
}

void close_shared_logo_db(LogoCacheState& state)
{
    std::lock_guard lock(state.shared.mutex);
    state.shared.statements.clear();
    state.shared.connection.reset();
}

Result<void> init_logo_cache_db(LogoCacheState& state)
{
    if (state.initialised.load() && path_exists(state.cache_dir) && path_exists(state.db_path))
        return {};
    close_shared_logo_db(state);
    std::error_code error;
    if (!std::filesystem::is_directory(state.cache_dir, error)) {
        std::filesystem::create_directories(state.cache_dir, error);
        if (error) {
            log_cause(CREATE_DIR_FAILED, error.message());
            return Error { CREATE_DIR_FAILED };
        }
    }
    auto connection = KEMRA_TRY(open_logo_cache_db(state));
    if (auto schema = db::exec(connection.handle(), SCHEMA); !schema) {
        log_cause(SCHEMA_FAILED, schema.error().message);
        return Error { SCHEMA_FAILED };
    }
    state.initialised.store(true);
    return {};
}

}
