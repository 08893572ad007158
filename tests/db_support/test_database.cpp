/*
 * Creates a throwaway database file and opens it through the same pool set-up as the application,
 * with sizes and waits taken from the options. Schema and page fixtures go in first over a plain
 * connection, and the pooled database is opened on the finished file. The query helpers each open
 * a fresh connection, so they see only committed data. Failures become exceptions, which end the
 * test at once.
 */
#include "db_support/test_database.h"

#include "db/connection.h"

#include <stdexcept>

namespace kemra::testing {

// The whole fixture runs as one transaction, so a failing statement leaves nothing committed. A
// fixture must not contain its own BEGIN, because SQLite does not nest transactions.
void load_fixture(sqlite3* handle, const std::string& name)
{
    auto loaded = db::exec(handle, "BEGIN; " + read_fixture(name) + "; COMMIT;");
    if (!loaded)
        throw std::runtime_error("fixture " + name + ": " + loaded.error().message);
}

TestDatabase::TestDatabase(TestDatabaseOptions options)
    : dir("kemra-db")
    , path(dir / "kemra.db")
{
    if (options.library_schema || !options.page_fixtures.empty()) {
        auto connection = raw_connection();
        if (options.library_schema)
            load_fixture(connection.handle(), "library_schema.sql");
        for (const auto& fixture : options.page_fixtures)
            load_fixture(connection.handle(), fixture);
    }
    auto settings = dvr::DvrDatabase::standard_pool_settings(path, options.busy_timeout);
    settings.max_size = options.connections;
    settings.connection_timeout = options.connection_timeout;
    // The standard set-up runs first, so extra_setup can override what it did. The lambda copies
    // options here, before the clock is moved out of it further down.
    settings.customizer = [standard = settings.customizer, options](sqlite3* handle) -> Result<void> {
        KEMRA_TRY(standard(handle));
        if (options.extra_setup)
            KEMRA_TRY(options.extra_setup(handle));
        return {};
    };
    db::RetryPolicy retry;
    if (options.record_sleeps) {
        // The recorder is captured as a shared pointer, so it outlives this object if the retry
        // policy does.
        retry.sleep = [sleeps = sleeps, then = options.on_retry_sleep](std::chrono::milliseconds duration) {
            {
                // The lock is dropped before the callback runs, so the callback may itself call
                // taken().
                std::lock_guard lock(sleeps->mutex);
                sleeps->sleeps.push_back(duration);
            }
            if (then)
                then(duration);
        };
    }
    auto opened = dvr::DvrDatabase::open_at(path, std::move(settings), std::move(retry), std::move(options.clock));
    if (!opened)
        throw std::runtime_error("open test database: " + opened.error().message);
    db = opened.release_value();
}

db::Connection TestDatabase::raw_connection() const
{
    auto connection = db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!connection)
        throw std::runtime_error("open raw connection: " + connection.error().message);
    // Waits up to five seconds for a lock, so a helper query does not fail merely because a pooled
    // writer is busy.
    sqlite3_busy_timeout(connection.value().handle(), 5000);
    return connection.release_value();
}

void TestDatabase::exec(const std::string& sql) const
{
    auto connection = raw_connection();
    auto done = db::exec(connection.handle(), sql);
    if (!done)
        throw std::runtime_error(sql + ": " + done.error().message);
}

std::int64_t TestDatabase::count(const std::string& sql) const
{
    auto connection = raw_connection();
    auto statement = db::Statement::prepare(connection.handle(), sql);
    if (!statement)
        throw std::runtime_error(sql + ": " + statement.error().message);
    auto row = statement.value().step();
    // An error and an empty result both end here; a COUNT query gives one row even for an empty
    // table.
    if (!row || !row.value())
        throw std::runtime_error(sql + ": no row");
    return statement.value().column_int64(0);
}

std::string TestDatabase::text(const std::string& sql) const
{
    auto connection = raw_connection();
    auto statement = db::Statement::prepare(connection.handle(), sql);
    if (!statement)
        throw std::runtime_error(sql + ": " + statement.error().message);
    auto row = statement.value().step();
    if (!row || !row.value())
        throw std::runtime_error(sql + ": no row");
    // A NULL column gets a marker, so a test can tell it from an empty string.
    return statement.value().column_is_null(0) ? std::string("<null>") : statement.value().column_text(0);
}

}
