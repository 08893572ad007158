/*
 * Exercises a pool of SQLite connections through building, customising, borrowing, waiting,
 * returning, expiring and reporting errors. Some tests build a ConnectionPool from settings to
 * reach its limits and hooks; others borrow through a TestDatabase and query the result
 * afterwards. A connection goes back when its PooledConnection is destroyed, so the scopes, the
 * optional and the reassignment below decide when that happens. Counters changed inside
 * customizers are declared before the pool, so they outlive it.
 */
#include "db/connection.h"
#include "db/pool.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace kemra::db {
namespace {

using namespace std::chrono_literals;

PoolSettings small_pool(const std::filesystem::path& path, std::size_t size)
{
    PoolSettings settings;
    settings.path = path;
    settings.max_size = size;
    // Short, because the tests of failing pools wait for this time-out to run out.
    settings.connection_timeout = 200ms;
    return settings;
}

TEST(ConnectionPool, ExhaustedPoolTimesOutThenServesAReturnedConnection)
{
    testing::TestDatabase database({ .connections = 3, .connection_timeout = 200ms });
    std::vector<PooledConnection> taken;
    for (int i = 0; i < 3; ++i) {
        auto connection = database.db->get_connection();
        ASSERT_TRUE(connection) << connection.error().message;
        // Keeping the connections in the vector keeps them borrowed. Otherwise each would go back
        // at the end of its iteration and the fourth request would succeed.
        taken.push_back(connection.release_value());
    }

    auto extra = database.db->get_connection();
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error().message, "Failed to get database connection: timed out waiting for connection");

    // A waiter is served as soon as a borrower gives its connection back. Its
    // time-out is long so that a busy machine cannot turn this into a time-out.
    testing::TestDatabase waiting({ .connections = 1, .connection_timeout = 30s });
    auto only = waiting.db->get_connection();
    ASSERT_TRUE(only) << only.error().message;
    // The optional lets the other thread end the borrowing at a chosen moment, by destroying the
    // connection in place.
    std::optional<PooledConnection> held(only.release_value());
    std::thread giver([&] {
        std::this_thread::sleep_for(50ms);
        held.reset();
    });
    // Blocks here while the giver sleeps, since the only connection is still held.
    auto served = waiting.db->get_connection();
    // The join comes before any check, because the thread refers to the local optional and must
    // not outlive it.
    giver.join();
    EXPECT_TRUE(served) << (served ? "" : served.error().message);
    // Still one open connection, so the waiter was not served by exceeding the limit.
    EXPECT_EQ(waiting.db->pool().counts().open, 1u);
}

TEST(ConnectionPool, BuildingOpensEveryConnectionAndCustomisesEach)
{
    testing::TempDir dir;
    // Atomic, so the count holds whichever thread the pool runs the customizer on.
    std::atomic<int> customised = 0;
    auto settings = small_pool(dir / "kemra.db", 5);
    settings.customizer = [&](sqlite3* handle) -> Result<void> {
        ++customised;
        return BusyTimeoutCustomizer { 1234ms }(handle);
    };
    auto pool = ConnectionPool::create(settings);
    ASSERT_TRUE(pool) << pool.error().message;
    EXPECT_EQ(customised.load(), 5);
    EXPECT_EQ(pool.value()->counts().open, 5u);
    EXPECT_EQ(pool.value()->counts().idle, 5u);

    auto connection = pool.value()->get();
    ASSERT_TRUE(connection);
    auto busy = Statement::prepare(connection.value().handle(), "PRAGMA busy_timeout");
    ASSERT_TRUE(busy);
    // value_or(false) makes a failed step and a missing row fail alike.
    ASSERT_TRUE(busy.value().step().value_or(false));
    EXPECT_EQ(busy.value().column_int64(0), 1234);
}

TEST(ConnectionPool, FailuresToOpenOrCustomiseAreThePoolsError)
{
    testing::TempDir dir;
    auto unopenable = small_pool(dir.path(), 2); // a folder, not a file
    auto pool = ConnectionPool::create(unopenable);
    ASSERT_FALSE(pool);
    // The time-out message carries the underlying cause after the colon, here SQLite's own text
    // and below the customizer's.
    EXPECT_EQ(pool.error().message, "timed out waiting for connection: unable to open database file");

    auto refused = small_pool(dir / "kemra.db", 2);
    refused.customizer = [](sqlite3*) -> Result<void> { return Error { "no busy time-out" }; };
    pool = ConnectionPool::create(refused);
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().message, "timed out waiting for connection: no busy time-out");
}

TEST(ConnectionPool, ReturnedConnectionLosesTheTransactionItsBorrowerLeftOpen)
{
    testing::TestDatabase database({ .connections = 1 });
    {
        // The borrower neither commits nor rolls back; the end of this scope returns the
        // connection with its transaction still open.
        auto connection = database.db->get_connection().release_value();
        ASSERT_TRUE(exec(connection.handle(), "BEGIN IMMEDIATE; INSERT INTO categories (category_id) VALUES ('left-open')"));
    }
    auto next = database.db->get_connection().release_value();
    // Autocommit is off while a transaction is open, so a nonzero result shows that the next
    // borrower starts without one. The count of 0 below shows that the insert was rolled back, not
    // committed.
    EXPECT_TRUE(sqlite3_get_autocommit(next.handle()));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 0);
}

TEST(ConnectionPool, ConnectionsPastTheirLifetimeAreReplaced)
{
    testing::TempDir dir;
    std::atomic<int> opened = 0;
    auto settings = small_pool(dir / "kemra.db", 2);
    settings.max_lifetime = 30ms;
    settings.maintenance_interval = 10ms;
    settings.customizer = [&](sqlite3*) -> Result<void> {
        ++opened;
        return {};
    };
    auto pool = ConnectionPool::create(settings).release_value();
    EXPECT_EQ(opened.load(), 2);

    // Housekeeping closes the expired idle connections and opens new ones in their place.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Building opened two, so reaching 6 takes four replacements. The deadline ends the loop if
    // they do not come.
    while (opened.load() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(opened.load(), 6);
    // Replacements take the place of expired connections and never raise the total above max_size.
    EXPECT_LE(pool->counts().open, 2u);

    // One that expires while borrowed is replaced when it comes back.
    auto borrowed = pool->get();
    ASSERT_TRUE(borrowed);
    int before = opened.load();
    // Longer than the 30 ms lifetime, so the connection expires while it is borrowed.
    std::this_thread::sleep_for(40ms);
    // Assigning an error destroys the connection held in the result, which returns it to the pool.
    borrowed = Error { "dropped" };
    EXPECT_GT(opened.load(), before);
}

TEST(ConnectionPool, ConnectionsServeManyThreadsAtOnce)
{
    // Eight threads share four connections, so some must wait for the pool. The long busy time-out
    // lets writers queue for SQLite's single write lock instead of failing.
    testing::TestDatabase database({ .connections = 4, .busy_timeout = 5000ms });
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto connection = database.db->get_connection();
                if (!connection) {
                    ++failures;
                    continue;
                }
                // Thread and loop number make each id distinct: 8 threads times 25 rows give the
                // 200 expected below.
                auto sql = fmt::format("INSERT INTO categories (category_id) VALUES ('{}-{}')", t, i);
                if (!exec(connection.value().handle(), sql))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 200);
}

// The statement's error, whether it fails in the prepare or in the step.
std::string statement_error(sqlite3* handle, const char* sql)
{
    auto statement = Statement::prepare(handle, sql);
    if (!statement)
        return statement.error().message;
    auto ran = statement.value().run();
    return ran ? "" : ran.error().message;
}

TEST(ConnectionPool, ErrorsOfADamagedFileNameTheFileAndLeaveItAsItIs)
{
    auto random_bytes = [](const std::filesystem::path& path) {
        // The fixed seed gives the same bytes on every run.
        std::mt19937 generator(7);
        std::string bytes(64 * 1024, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(generator() & 0xff);
        testing::write_text(path, bytes);
    };
    auto sound = [](const std::filesystem::path& path) {
        auto made = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).release_value();
        // The page size has to be set before the first table is created. About 100,000 bytes of
        // rows then spread over many 4096-byte pages, well past page 2.
        ASSERT_TRUE(exec(made.handle(), "PRAGMA page_size = 4096; CREATE TABLE t (x); "
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                        "INSERT INTO t SELECT randomblob(1000) FROM n"));
    };
    // The table's root page, page 2, overwritten.
    auto damaged_page = [&](const std::filesystem::path& path) {
        sound(path);
        auto bytes = testing::read_text(path);
        ASSERT_GT(bytes.size(), 8192u);
        // SQLite numbers pages from 1, so page 2 covers bytes 4096 to 8191. Page 1, with the
        // header and schema, stays intact and the damage shows only when the table is read.
        std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xee');
        testing::write_text(path, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* sql;
        std::string reason; // empty: the error must not name the file
        std::string error;
    };
    const Case cases[] = {
        { "random bytes", random_bytes, "SELECT COUNT(*) FROM sqlite_master", "file is not a database", "" },
        { "a damaged page", damaged_page, "SELECT COUNT(*) FROM t", "database disk image is malformed", "" },
        { "a sound file", sound, "SELECT * FROM missing", "", "no such table: missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        auto path = dir / "kemra.db";
        c.make(path);
        // Taken before the pool opens the file, so that any change made by opening it would show
        // too.
        auto before = testing::read_text(path);

        auto pool = ConnectionPool::create(small_pool(path, 1));
        // Building must succeed even on random bytes: SQLite reads the file's content only when a
        // statement needs it.
        ASSERT_TRUE(pool) << pool.error().message;
        {
            auto connection = pool.value()->get().release_value();
            // Damage is reported as reason and path, as in "file is not a database (<path>)"; an
            // ordinary SQL error stays without the path.
            auto expected = c.reason.empty() ? c.error : c.reason + " (" + path.string() + ")";
            auto executed = exec(connection.handle(), c.sql);
            ASSERT_FALSE(executed);
            EXPECT_EQ(executed.error().message, expected);
            // The missing table is already noticed in the prepare, the damaged page only in the
            // step; both routes must give the text exec gives.
            EXPECT_EQ(statement_error(connection.handle(), c.sql), expected);
        }
        // The pool is closed before the comparison, so writes made on closing would be caught as
        // well.
        pool.value().reset();
        EXPECT_TRUE(testing::read_text(path) == before) << "the file's bytes changed";
    }
}

}
}
