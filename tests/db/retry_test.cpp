/*
 * Checks the handling of SQLite's write lock: when a busy error is retried, and how transactions
 * begin and end. The retry test replaces the policy's sleep with a recorder, so it runs without
 * waiting and can compare the exact pauses. The transaction tests use real connections, and the
 * last one ties both halves together by asking is_busy_error about a real lock error.
 */
#include "db/transaction.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

namespace kemra::db {
namespace {

using namespace std::chrono_literals;

TEST(BusyRetry, RetriesOnlyLockAndBusyErrorsWithGrowingSleeps)
{
    struct Case {
        const char* error;
        int succeed_on; // 0: never
        int attempts;
        std::vector<std::chrono::milliseconds> sleeps;
    };
    // Each pause is 100 ms longer than the one before, and none follows the last attempt: five
    // attempts give four pauses. Letter case does not matter. Other errors end after one attempt.
    const Case cases[] = {
        { "database is locked", 0, 5, { 100ms, 200ms, 300ms, 400ms } },
        { "Database Is Locked", 0, 5, { 100ms, 200ms, 300ms, 400ms } },
        { "SQLITE_BUSY: busy snapshot", 0, 5, { 100ms, 200ms, 300ms, 400ms } },
        { "database is locked", 3, 3, { 100ms, 200ms } },
        { "UNIQUE constraint failed: channels.stream_id", 0, 1, {} },
        { "malformed JSON", 0, 1, {} },
    };
    for (const auto& c : cases) {
        std::vector<std::chrono::milliseconds> slept;
        RetryPolicy policy;
        policy.sleep = [&](std::chrono::milliseconds duration) { slept.push_back(duration); };
        int attempts = 0;
        auto outcome = with_busy_retry(policy, [&]() -> Result<int> {
            ++attempts;
            // Attempts count from 1, so a succeed_on of 0 never matches.
            if (attempts == c.succeed_on)
                return attempts;
            return Error { c.error };
        });
        EXPECT_EQ(attempts, c.attempts) << c.error;
        EXPECT_EQ(slept, c.sleeps) << c.error;
        if (c.succeed_on)
            EXPECT_TRUE(outcome) << c.error;
        else
            EXPECT_EQ(outcome.error().message, c.error);
    }
}

TEST(Transaction, DroppedTransactionRollsBackAndCommitKeeps)
{
    testing::TestDatabase database;
    auto connection = database.db->get_connection().release_value();
    {
        auto transaction = Transaction::begin_immediate(connection.handle()).release_value();
        ASSERT_TRUE(exec(connection.handle(), "INSERT INTO categories (category_id) VALUES ('dropped')"));
    }
    {
        // SQLite refuses a BEGIN inside an open transaction, so this also needs the first one to
        // have ended with its scope.
        auto transaction = Transaction::begin_immediate(connection.handle()).release_value();
        ASSERT_TRUE(exec(connection.handle(), "INSERT INTO categories (category_id) VALUES ('kept')"));
        ASSERT_TRUE(transaction.commit());
    }
    EXPECT_EQ(database.text("SELECT group_concat(category_id) FROM categories"), "kept");
}

TEST(Transaction, BeginImmediateMeetsAHeldWriteLockAsDatabaseIsLocked)
{
    testing::TestDatabase database({ .busy_timeout = 20ms });
    auto holder = database.raw_connection();
    // Never committed, so the lock is held until the test ends; the 20 ms time-out keeps the wait
    // for it short.
    ASSERT_TRUE(exec(holder.handle(), "BEGIN IMMEDIATE"));
    auto connection = database.db->get_connection().release_value();
    auto transaction = Transaction::begin_immediate(connection.handle());
    ASSERT_FALSE(transaction);
    EXPECT_EQ(transaction.error().message, "database is locked");
    EXPECT_TRUE(is_busy_error(transaction.error()));
}

}
}
