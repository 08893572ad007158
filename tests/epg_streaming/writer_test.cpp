/*
 * Tests the database side of the import: upserting programme batches, replacing a source's old
 * guide, dropping and rebuilding indexes, and the inserter that drains a channel of batches. Lock
 * contention is produced with HeldWriteLock, a second connection that keeps a write transaction
 * open. The pauses taken while waiting are recorded by the test database, so tests can check their
 * number and length.
 */
#include "epg_test_support.h"

#include "db/connection.h"
#include "epg_streaming/bulk_load.h"
#include "epg_streaming/epg_database.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/program_inserter.h"
#include "epg_streaming/program_writer.h"

#include "core/log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <thread>

namespace kemra::epg_streaming {
namespace {

using testing::make_guide_database;

// Start hours wrap after 24, so a larger count would repeat ids within one stream and the later
// rows would update the earlier ones.
ProgramBatch batch_of(std::size_t count, const std::string& stream = "s1", const std::string& title = "T")
{
    ProgramBatch batch;
    for (std::size_t i = 0; i < count; ++i)
        batch.push_back({ stream, title, fmt::format("2024-05-01T{:02}:00:00.000Z", i % 24),
            fmt::format("2024-05-01T{:02}:30:00.000Z", i % 24), std::nullopt, std::nullopt });
    return batch;
}

// Holds the database's write lock from a connection of its own.
struct HeldWriteLock {
    explicit HeldWriteLock(const testing::TestDatabase& database)
        : connection(database.raw_connection())
    {
        // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first
        // write and block nobody.
        EXPECT_TRUE(db::exec(connection.handle(), "BEGIN IMMEDIATE"));
    }
    // The rollback runs before the connection member is destroyed, so the lock is given up on a
    // connection that is still open.
    ~HeldWriteLock() { (void)db::exec(connection.handle(), "ROLLBACK"); }
    db::Connection connection;
};

// A row's id is built from stream and start time, so writing the same slot again updates the row.
// The title changes, but source_id stays with the source that first wrote it.
TEST(ProgramWriter, UpsertKeepsOneRowPerIdAndTheFirstSource)
{
    auto database = make_guide_database();
    EXPECT_EQ(insert_program_batch(*database->db, "src", {}).value(), 0u);

    ProgramBatch batch {
        { "1234", "News", "2024-05-01T18:00:00.000Z", "2024-05-01T19:00:00.000Z", std::nullopt, std::nullopt },
        { "1234", "Late", "2024-05-01T19:00:00.000Z", "2024-05-01T20:00:00.000Z", "Sub", "Desc" },
    };
    EXPECT_EQ(insert_program_batch(*database->db, "src", batch).value(), 2u);
    EXPECT_EQ(database->text("SELECT id FROM programs WHERE title = 'News'"), "1234_2024-05-01T18:00:00.000Z");
    // Absent subtitle and description are stored as empty strings, not NULL.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE subtitle = '' AND description = ''"), 1);

    ProgramBatch again {
        { "1234", "News again", "2024-05-01T18:00:00.000Z", "2024-05-01T19:00:00.000Z", std::nullopt, std::nullopt },
        batch[1],
    };
    EXPECT_EQ(insert_program_batch(*database->db, "other", again).value(), 2u); // updates count as writes
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs"), 2);
    EXPECT_EQ(database->text("SELECT title FROM programs WHERE id = '1234_2024-05-01T18:00:00.000Z'"), "News again");
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE source_id = 'src'"), 2);
}

// With the lock never released, the writer pauses 480 times for 250 ms, 120 seconds in total, and
// then returns the busy error itself, so callers can still recognise it.
TEST(ProgramWriter, BusyBatchIsRetriedUntilTheLockWaitLimit)
{
    auto database = make_guide_database();
    {
        HeldWriteLock held(*database);
        auto failed = insert_program_batch_with_retry(*database->db, "src", batch_of(3));
        ASSERT_FALSE(failed);
        EXPECT_TRUE(is_db_busy_error(failed.error())) << failed.error().message;
        auto sleeps = database->sleeps->taken();
        EXPECT_EQ(sleeps.size(), 480u);
        EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto pause) { return pause.count() == 250; }));
    }
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs"), 0);

    // The pooled connections' own busy time-out is back after every batch.
    auto connection = database->db->get_connection();
    ASSERT_TRUE(connection);
    auto statement = db::Statement::prepare(connection.value().handle(), "PRAGMA busy_timeout");
    ASSERT_TRUE(statement.value().step().value());
    EXPECT_EQ(statement.value().column_int64(0), 50);
}

TEST(ProgramWriter, BusyBatchSucceedsOnceTheLockGoesAway)
{
    testing::TestDatabaseOptions options;
    auto database = make_guide_database(options);
    // Held through a pointer so that the retry callback below can release the lock in the middle
    // of the call.
    auto held = std::make_unique<HeldWriteLock>(*database);
    // The first pause releases the other writer's lock.
    db::RetryPolicy policy = database->db->retry_policy();
    // A second database object on the same file, because its retry policy carries the callback.
    // Resetting the pointer again on a later pause does nothing.
    auto reopened = dvr::DvrDatabase::open_at(database->path, dvr::DvrDatabase::standard_pool_settings(database->path, std::chrono::milliseconds(50)),
        db::RetryPolicy { 5, std::chrono::milliseconds(100), [&](std::chrono::milliseconds) { held.reset(); } });
    ASSERT_TRUE(reopened);
    auto written = insert_program_batch_with_retry(*reopened.value(), "src", batch_of(3));
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value().written, 3u);
    // The callback returns at once, yet the reported wait must be at least 250 ms, the length of
    // one pause in the test above.
    EXPECT_GE(written.value().lock_wait_ms, 250u);
}

TEST(ProgramWriter, NoConnectionIsTheBareTextWithThePoolsCauseInTheLog)
{
    // With a pool of one, the connection held in `taken` forces the insert to time out after 20
    // ms.
    auto database = make_guide_database({ .connections = 1, .connection_timeout = std::chrono::milliseconds(20) });
    auto lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    auto logger = log::logger("kemra::epg_streaming");
    logger->sinks().push_back(lines);

    auto taken = database->db->get_connection();
    ASSERT_TRUE(taken);
    auto failed = insert_program_batch(*database->db, "src", batch_of(1));
    // The sink is removed before the checks, because a failing ASSERT returns early and would
    // leave it attached to the logger.
    logger->sinks().pop_back();

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Failed to get database connection");
    // An exhausted pool must not look like a locked database, which the retrying writer would keep
    // waiting for.
    EXPECT_FALSE(is_db_busy_error(failed.error()));
    auto logged = lines->last_formatted();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Failed to get database connection: timed out waiting for connection"), std::string::npos)
        << logged[0];
}

TEST(GuideReplacement, DeleteOldProgramsKeepsOtherFeedsPins)
{
    auto database = make_guide_database();
    // Of S's six rows, b alone stays: its stream is pinned to another feed and its end is in the
    // future. c has ended, d has no end, e is pinned to S itself, and f's blank pin counts as
    // none. g belongs to another source. End times are relative to now, so the outcome does not
    // depend on the date.
    database->exec(R"(
        INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES
          ('pinned_link', 'global_epg_7'), ('pinned_self', 'S'), ('blank_pin', '  ');
        INSERT INTO programs (id, stream_id, source_id, end) VALUES
          ('a', 'free', 'S', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour')),
          ('b', 'pinned_link', 'S', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour')),
          ('c', 'pinned_link', 'S', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-2 days')),
          ('d', 'pinned_link', 'S', NULL),
          ('e', 'pinned_self', 'S', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour')),
          ('f', 'blank_pin', 'S', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour')),
          ('g', 'free', 'OTHER', strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour'));
    )");
    auto deleted = delete_old_programs(*database->db, "S");
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_EQ(deleted.value(), 5u);
    EXPECT_EQ(database->text("SELECT group_concat(id, ',') FROM (SELECT id FROM programs ORDER BY id)"), "b,g");
}

TEST(GuideReplacement, ReplaceChannelsAndBusyRetry)
{
    auto database = make_guide_database();
    database->exec("INSERT INTO epg_channels VALUES ('old', 'Old', '', 'S'), ('shared', 'Shared', 'x', 'T')");
    std::vector<ParsedChannel> channels { { "new", "New", std::nullopt }, { "shared", "Shared S", "icon" } };
    EXPECT_EQ(replace_epg_channels(*database->db, "S", channels).value(), 2u);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channels WHERE id = 'old'"), 0);
    EXPECT_EQ(database->text("SELECT icon_url FROM epg_channels WHERE id = 'new'"), ""); // never NULL
    // An id already owned by another source is taken over, so "shared" moves from T to S.
    EXPECT_EQ(database->text("SELECT source_id FROM epg_channels WHERE id = 'shared'"), "S");

    HeldWriteLock held(*database);
    auto failed = replace_epg_channels(*database->db, "S", {});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(is_db_busy_error(failed.error()));
    // The pause grows by 100 ms each time and the call gives up after four, unlike the batch
    // writer's long run of equal pauses.
    EXPECT_EQ(database->sleeps->taken(), (std::vector<std::chrono::milliseconds> { std::chrono::milliseconds(100),
                                             std::chrono::milliseconds(200), std::chrono::milliseconds(300),
                                             std::chrono::milliseconds(400) }));
}

TEST(BulkLoad, DropKeepsTheStreamIndexAndRebuildRestoresAll)
{
    auto database = make_guide_database();
    // Listing by the idx_ prefix leaves out the indexes SQLite creates itself for keys, which are
    // named sqlite_autoindex.
    auto indexes = [&] {
        return database->text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                              "'index' AND tbl_name = 'programs' AND name LIKE 'idx_%' ORDER BY name)");
    };
    const std::string all = "idx_programs_source,idx_programs_stream,idx_programs_time,idx_programs_title";
    ASSERT_TRUE(drop_programs_secondary_indexes(*database->db));
    ASSERT_TRUE(drop_programs_secondary_indexes(*database->db)); // twice is harmless
    EXPECT_EQ(indexes(), "idx_programs_stream");
    ASSERT_TRUE(rebuild_programs_indexes(*database->db));
    EXPECT_EQ(indexes(), all);
    // Rebuilding with the indexes already present must succeed too, so it can be run without
    // knowing whether they were dropped.
    ASSERT_TRUE(rebuild_programs_indexes(*database->db));
    EXPECT_EQ(indexes(), all);
}

TEST(ProgramInserter, WritesEveryBatchAndReportsEveryFifth)
{
    auto database = make_guide_database();
    testing::RecordedEvents events;
    BatchChannel channel(BATCH_CHANNEL_CAPACITY);
    // The producer sends from its own thread while the inserter receives on this one. Closing the
    // sender is what tells the inserter that no more batches will come.
    std::thread producer([&] {
        for (int i = 0; i < 10; ++i)
            channel.send(PendingBatch { batch_of(3, fmt::format("s{}", i)) });
        channel.close_sender();
    });
    auto totals = run_program_inserter(*database->db, channel, events.emitter(), "src", 1000, Clock::now());
    // Joined before the first ASSERT: returning early with a joinable std::thread would end the
    // process.
    producer.join();
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals.value().inserted, 30u);
    auto seen = events.taken();
    // One event comes before the first batch, then one after each fifth: 0, 15 and 30 rows for ten
    // batches of 3.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].programs_inserted, 0u);
    EXPECT_EQ(seen[0].bytes_downloaded, 1000u);
    EXPECT_EQ(seen[1].programs_inserted, 15u);
    EXPECT_EQ(seen[2].programs_inserted, 30u);
    EXPECT_FALSE(seen[2].estimated_remaining_seconds); // within the first second
    for (const auto& event : seen)
        EXPECT_EQ(event.phase, "inserting");

    BatchChannel empty(BATCH_CHANNEL_CAPACITY);
    // Closed before the inserter starts, so no thread is needed. The opening event is still sent,
    // with 0 bytes downloaded because no size was given.
    empty.close_sender();
    testing::RecordedEvents quiet;
    auto nothing = run_program_inserter(*database->db, empty, quiet.emitter(), "src", std::nullopt, Clock::now());
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing.value().inserted, 0u);
    EXPECT_EQ(nothing.value().insert_ms, 0u);
    ASSERT_EQ(quiet.taken().size(), 1u);
    EXPECT_EQ(quiet.taken()[0].bytes_downloaded, 0u);
    EXPECT_FALSE(quiet.taken()[0].total_bytes);
}

TEST(ProgramInserter, GoesOnAfterAFailedBatchAndAnswersTheFirstError)
{
    auto database = make_guide_database();
    BatchChannel channel(BATCH_CHANNEL_CAPACITY);
    // Held for the whole run, so the batch uses up its retries. It is declared after the database
    // and is therefore released before the database goes away.
    auto held = std::make_unique<HeldWriteLock>(*database);
    std::thread producer([&] {
        channel.send(PendingBatch { batch_of(2, "a") });
        channel.close_sender();
    });
    // The error is returned after the channel has been drained, not thrown. The empty emitter
    // shows that events are optional.
    auto failed = run_program_inserter(*database->db, channel, {}, "src", std::nullopt, Clock::now());
    producer.join();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(is_db_busy_error(failed.error()));
}

}
}
