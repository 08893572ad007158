/*
 * Drives the row writer, which queues row changes and commits them in batches, through its awkward
 * moments: a stop with work still queued, a row the database refuses, and a transaction that
 * cannot begin. Each test submits changes, collects the futures and compares both the answers and
 * the rows left in the table. A second connection holding the write lock is used to control when
 * the writer can proceed.
 */
#include "logo_cache/logo_row_writer.h"
#include "logo_cache_test_support.h"

#include <fmt/format.h>

#include <future>
#include <string>
#include <vector>

namespace kemra::logo_cache {
namespace {

// The size is set for failures too, so a count on `file_size = 100` needs the other columns to
// tell a success apart.
LogoRowChange change(LogoRowChange::Kind kind, const std::string& hash, std::int64_t now = T0)
{
    return { .kind = kind, .url_hash = hash, .url = "http://x/" + hash + ".png", .extension = "png", .now = now, .size = 100 };
}

class LogoRowWriterTest : public LogoCacheFixture {
protected:
    // The table has to exist before a writer or a trigger can use it.
    LogoRowWriterTest() { EXPECT_TRUE(init_logo_cache_db(*state)); }

    std::shared_ptr<LogoRowWriter> start_writer(std::size_t max_batch) { return LogoRowWriter::start(connection(), max_batch).release_value(); }
};

TEST_F(LogoRowWriterTest, StopCommitsEveryQueuedChangeAndRefusesLaterOnes)
{
    constexpr int LOGOS = 300;
    // Small batches force many transactions: 300 logos plus 100 extra failures make 400 changes,
    // at least 58 batches of seven.
    auto writer = start_writer(7);
    std::vector<std::future<Result<void>>> answers;
    for (int i = 0; i < LOGOS; ++i) {
        const auto hash = fmt::format("logo{}", i);
        // Every third logo fails once before it downloads, every fifth only fails.
        if (i % 3 == 0)
            answers.push_back(writer->submit(change(LogoRowChange::Kind::Failure, hash, T0 - 1)));
        answers.push_back(writer->submit(change(i % 5 == 0 ? LogoRowChange::Kind::Failure : LogoRowChange::Kind::Success, hash)));
    }
    // No future is waited for first, so much of the queue may still be unwritten here.
    writer->stop();

    for (auto& answer : answers) {
        // A wait of zero seconds proves that the answers were given before `stop` returned.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        auto outcome = answer.get();
        EXPECT_TRUE(outcome) << outcome.error().message;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), LOGOS);
    // 300 - 60 = 240 rows. Logo 3, for instance, fails at T0 - 1 and then succeeds at T0, so its
    // success has to reset the count to zero.
    EXPECT_EQ(number(fmt::format("SELECT COUNT(*) FROM logo_cache_meta WHERE file_size = 100 AND fail_count = 0 AND last_fetched = {}", T0)),
        LOGOS - LOGOS / 5);
    // Failed twice (i divisible by 15) or once.
    EXPECT_EQ(number("SELECT SUM(fail_count) FROM logo_cache_meta"), LOGOS / 5 + LOGOS / 15);

    auto late = writer->write(change(LogoRowChange::Kind::Success, "late"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, WRITER_STOPPED);
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta WHERE url_hash = 'late'"), 0);
}

TEST_F(LogoRowWriterTest, ARowThatFailsIsAnsweredWithItsErrorAndTheRestOfItsBatchIsWritten)
{
    // FAIL and ABORT undo the statement, ROLLBACK the whole transaction.
    for (const char* action : { "FAIL", "ABORT", "ROLLBACK" }) {
        SCOPED_TRACE(action);
        // The rounds share one database, so the rows and the trigger of the round before must go
        // first.
        exec("DELETE FROM logo_cache_meta; DROP TRIGGER IF EXISTS refuse;");
        exec(fmt::format("CREATE TRIGGER refuse BEFORE INSERT ON logo_cache_meta WHEN NEW.url_hash = 'bad' "
                         "BEGIN SELECT RAISE({}, 'refused here'); END;",
            action));
        auto writer = start_writer(64);
        // Holding the write lock lets the changes queue up, so they share a transaction.
        auto blocker = connection();
        // The writer's own transaction has to wait for this lock until the COMMIT below.
        ASSERT_TRUE(db::exec(blocker.handle(), "BEGIN IMMEDIATE"));
        std::vector<std::future<Result<void>>> good;
        for (int i = 0; i < 5; ++i)
            good.push_back(writer->submit(change(LogoRowChange::Kind::Success, fmt::format("before{}", i))));
        // Sits in the middle, so rows both before and after the refused one are put to the test.
        auto bad = writer->submit(change(LogoRowChange::Kind::Success, "bad"));
        for (int i = 0; i < 5; ++i)
            good.push_back(writer->submit(change(LogoRowChange::Kind::Failure, fmt::format("after{}", i))));
        ASSERT_TRUE(db::exec(blocker.handle(), "COMMIT"));

        auto refused = bad.get();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, std::string(ROW_WRITE_FAILED) + ": refused here");
        for (auto& answer : good) {
            auto outcome = answer.get();
            EXPECT_TRUE(outcome) << outcome.error().message;
        }
        // With ROLLBACK the five earlier rows are undone along with the bad one, so ten rows here
        // mean they were written again.
        EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), 10);
        EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta WHERE url_hash = 'bad'"), 0);
    }
}

TEST_F(LogoRowWriterTest, ATransactionThatCannotStartIsAnsweredToEveryRowOfItsBatch)
{
    // Must come before `start_writer`, since the writer's connection is opened from these
    // settings. The lock below is held until all answers are in, so a short wait makes them arrive
    // quickly.
    state->db_settings.busy_timeout = std::chrono::milliseconds(1);
    auto writer = start_writer(64);
    auto blocker = connection();
    ASSERT_TRUE(db::exec(blocker.handle(), "BEGIN IMMEDIATE"));
    std::vector<std::future<Result<void>>> answers;
    for (int i = 0; i < 3; ++i)
        answers.push_back(writer->submit(change(LogoRowChange::Kind::Success, fmt::format("logo{}", i))));
    for (auto& answer : answers) {
        auto outcome = answer.get();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, std::string(ROW_WRITE_FAILED) + ": database is locked");
    }
    ASSERT_TRUE(db::exec(blocker.handle(), "COMMIT"));

    // The writer goes on working after the failed batch. A count of one also shows that none of
    // the three refused changes was written later.
    EXPECT_TRUE(writer->write(change(LogoRowChange::Kind::Success, "logo0")));
    EXPECT_EQ(number("SELECT COUNT(*) FROM logo_cache_meta"), 1);
}

}
}
