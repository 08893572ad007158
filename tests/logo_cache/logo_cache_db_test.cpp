/*
 * Checks how the logo cache database is opened, above all the switch to write-ahead logging (WAL)
 * when other connections are in the way. Separate plain connections hold locks on the file, and
 * the sleep hook in the retry settings releases them at a chosen moment, so contention is produced
 * on purpose rather than by luck. The tests then read the journal mode back through a fresh
 * connection and look at the log or the files beside the database. Both outcomes are covered: a
 * switch that succeeds after retries and one that fails with a clear error.
 */
#include "logo_cache/logo_cache_db.h"
#include "logo_cache_test_support.h"
#include "support/captured_log.h"

#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace kemra::logo_cache {
namespace {

constexpr int PLAIN = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// A connection that sets nothing itself, so it sees the file as it is.
db::Connection plain_connection(const std::filesystem::path& path)
{
    return db::Connection::open(path, PLAIN).release_value();
}

std::string journal_mode(const std::filesystem::path& path)
{
    auto connection = plain_connection(path);
    auto statement = db::Statement::prepare(connection.handle(), "PRAGMA journal_mode").release_value();
    EXPECT_TRUE(statement.step().value_or(false));
    return statement.column_text(0);
}

LogoRowChange success_row(const std::string& hash)
{
    return { .kind = LogoRowChange::Kind::Success, .url_hash = hash, .url = "http://x/" + hash + ".png", .extension = "png", .now = T0, .size = 10 };
}

using LogoCacheDb = LogoCacheFixture;

TEST_F(LogoCacheDb, ManyFirstLookupsAtOnceLeaveTheFileInWalModeAndWritesGoToTheLog)
{
    // An older file in rollback mode that a reader holds while the lookups start.
    std::filesystem::create_directories(state->cache_dir);
    // Must outlive the threads, because the sleep hook commits through it.
    auto reader = plain_connection(state->db_path);
    // The SELECT inside an open transaction leaves a shared lock in place until COMMIT. Leaving
    // rollback mode needs the file exclusively, so the switch cannot succeed while this reader
    // holds on.
    ASSERT_TRUE(db::exec(reader.handle(), "CREATE TABLE seed (x); INSERT INTO seed VALUES (1); BEGIN; SELECT x FROM seed;"));
    std::once_flag released;
    // Keeps SQLite's own waiting short, so a lock comes back as an error quickly and the retry
    // loop takes over.
    state->db_settings.busy_timeout = std::chrono::milliseconds(1);
    // The reader lets go at the first pause of whichever thread gets there first. call_once is
    // needed because several threads may pause together, and a second COMMIT would fail with no
    // transaction open.
    state->db_settings.wal_retry = { .attempts = 50, .step = std::chrono::milliseconds(1), .sleep = [&](std::chrono::milliseconds pause) {
                                        std::call_once(released, [&] { EXPECT_TRUE(db::exec(reader.handle(), "COMMIT")); });
                                        std::this_thread::sleep_for(pause);
                                    } };

    constexpr int THREADS = 16;
    std::latch start(THREADS);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            // Holds every thread until all 16 have arrived, so that the first openings overlap.
            start.arrive_and_wait();
            ready += init_logo_cache_db(*state).has_value();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ready.load(), THREADS);
    EXPECT_EQ(journal_mode(state->db_path), "wal");

    ASSERT_TRUE(write_logo_row(*state, success_row("a")));
    auto wal = state->db_path;
    // += appends to the file name, where / would add a path component. SQLite names its side files
    // by adding "-wal" or "-journal" to the database name.
    wal += "-wal";
    auto journal = state->db_path;
    journal += "-journal";
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_GT(std::filesystem::file_size(wal), 0u);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta WHERE url_hash = 'a'"), 1);
}

TEST_F(LogoCacheDb, ASwitchToWalThatMeetsALockIsRetriedAndFailsClearlyWhenItStays)
{
    struct Case {
        const char* name;
        int attempts;
        int release_after_sleeps; // 0: never
        bool opens;
    };
    const std::vector<Case> cases {
        { "released before the second attempt", 3, 1, true },
        { "released before the last attempt", 3, 2, true },
        { "never released", 3, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round may have left the file in WAL mode, so each case begins with a new
        // one.
        std::filesystem::remove_all(state->cache_dir);
        std::filesystem::create_directories(state->cache_dir);
        auto blocker = plain_connection(state->db_path);
        // An exclusive transaction in rollback mode shuts out readers as well as writers until it
        // is committed.
        ASSERT_TRUE(db::exec(blocker.handle(), "CREATE TABLE seed (x); BEGIN EXCLUSIVE;"));

        int sleeps = 0;
        state->db_settings.busy_timeout = std::chrono::milliseconds(1);
        state->db_settings.wal_retry = { .attempts = c.attempts, .step = std::chrono::milliseconds(1), .sleep = [&](std::chrono::milliseconds) {
                                            // Sleeps fall between attempts. Releasing in the first
                                            // lets attempt 2 succeed, releasing in the second lets
                                            // attempt 3 succeed. The count is at least 1 here, so
                                            // a value of 0 never matches and the lock stays.
                                            if (++sleeps == c.release_after_sleeps) {
                                                ASSERT_TRUE(db::exec(blocker.handle(), "COMMIT"));
                                            }
                                        } };
        kemra::testing::CapturedLog log({ "kemra::logo_cache" });
        auto opened = open_logo_cache_db(*state);

        EXPECT_EQ(opened.has_value(), c.opens);
        if (c.opens) {
            EXPECT_EQ(sleeps, c.release_after_sleeps);
            EXPECT_EQ(journal_mode(state->db_path), "wal");
        } else {
            EXPECT_EQ(opened.error().message, OPEN_DB_FAILED);
            // Three attempts have two pauses between them; there is no pause after the last.
            EXPECT_EQ(sleeps, c.attempts - 1);
            EXPECT_NE(log.text().find(WAL_FAILED), std::string::npos) << log.text();
            EXPECT_NE(log.text().find("database is locked"), std::string::npos) << log.text();
            // journal_mode opens its own connection, which could not read the file while the
            // exclusive lock is held.
            ASSERT_TRUE(db::exec(blocker.handle(), "COMMIT"));
            EXPECT_EQ(journal_mode(state->db_path), "delete");
        }
    }
}

TEST_F(LogoCacheDb, AFileThatCannotUseWalIsAnOpenFailure)
{
    // Without locking SQLite has no shared memory for a WAL index and keeps the
    // rollback journal, answering its mode instead of an error.
    std::filesystem::create_directories(state->cache_dir);
    state->db_path = "file:" + (state->cache_dir / LOGO_CACHE_DATABASE).string() + "?nolock=1";
    kemra::testing::CapturedLog log({ "kemra::logo_cache" });
    auto opened = open_logo_cache_db(*state);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, OPEN_DB_FAILED);
    EXPECT_NE(log.text().find(std::string(WAL_FAILED) + ": the journal mode is still delete"), std::string::npos) << log.text();
}

}
}
