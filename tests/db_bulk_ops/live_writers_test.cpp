/*
 * Exercises the writers for channels, categories, programmes, source meta and channel metadata
 * against a real SQLite test database. Tests usually write once, change rows by plain SQL to stand
 * for what a user or another source stored, write again, and then check both the returned counts
 * and the rows. The rules under test are which stored values survive a second write and which are
 * replaced. The last tests hold a write lock from a second connection or force an SQL error, to
 * separate failures that are retried from those that end the call at once.
 */
#include "db/connection.h"
#include "db_bulk_ops/writers.h"
#include "db_bulk_ops/writer_fixtures.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

namespace kemra::db_bulk_ops {
namespace {

using namespace std::chrono_literals;
using testing::make_category;
using testing::make_channel;
using testing::make_program;

// GoogleTest builds a new fixture for each test, so rows do not carry over from one test to the
// next.
class LiveWriters : public ::testing::Test {
protected:
    kemra::testing::TestDatabase database;
    const dvr::DvrDatabase& db() { return *database.db; }
};

TEST_F(LiveWriters, ChannelUpsertCountsNewAndKnownRowsAndKeepsUserValues)
{
    ASSERT_TRUE(upsert_channels(db(), { make_channel("a"), make_channel("b") }));
    // These values do not come from the incoming records, so the second write must leave them
    // alone where the record gives no flag.
    database.exec("UPDATE channels SET is_favorite = 1, enabled = 0, alias = 'Mine', fav_order = 3, display_order = 7 WHERE stream_id = 'a'");
    database.exec("UPDATE channels SET is_favorite = 1 WHERE stream_id = 'b'");

    auto a = make_channel("a"); // no flags: the stored ones stay
    a.name = "Renamed";
    auto b = make_channel("b");
    b.is_favorite = 0; // an explicit false clears the mark
    // a and b are already stored and count as updated; c, d and e are new and count as inserted.
    auto result = upsert_channels(db(), { a, b, make_channel("c"), make_channel("d"), make_channel("e") });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().inserted, 3u);
    EXPECT_EQ(result.value().updated, 2u);
    EXPECT_EQ(result.value().deleted, 0u);

    // The joined text reads as favourite 1, enabled 0, alias Mine, fav_order 3, display_order 7
    // and the new name. Only the name came from the second write.
    EXPECT_EQ(database.text("SELECT is_favorite || enabled || alias || fav_order || display_order || name FROM channels WHERE stream_id = 'a'"),
        "10Mine37Renamed");
    EXPECT_EQ(database.text("SELECT is_favorite FROM channels WHERE stream_id = 'b'"), "0");
}

TEST_F(LiveWriters, ChannelUpsertRebuildsTheLinksOfTheWholeSource)
{
    ASSERT_TRUE(upsert_channels(db(), { make_channel("old", "s1", R"(["c1","c2"])"), make_channel("other", "s2", R"(["x"])") }));
    // A link without a channel row. It must disappear when the source's links are rebuilt.
    database.exec("INSERT INTO channel_categories VALUES ('gone', 's1', 'c9')");
    // A stored row whose list is not JSON is skipped instead of failing the source.
    database.exec("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES ('broken', 's1', 'B', 'not json')");

    // The number 3 in the list is stored as the category text "3", and a channel without a list
    // gets no links.
    auto result = upsert_channels(db(), { make_channel("new", "s1", R"(["c2", 3])"), make_channel("none", "s1") });
    ASSERT_TRUE(result) << result.error().message;
    // The channel old is not in this batch, yet its links are present, because they are rebuilt
    // from the stored rows of source s1. The inner ORDER BY gives the joined text a steady order.
    EXPECT_EQ(database.text("SELECT group_concat(stream_id || ':' || category_id, ' ') FROM"
                            " (SELECT * FROM channel_categories WHERE source_id = 's1' ORDER BY stream_id, category_id)"),
        "new:3 new:c2 old:c1 old:c2");
    // A write for s1 must not touch the links of another source.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channel_categories WHERE source_id = 's2'"), 1);
}

TEST_F(LiveWriters, CategoryUpsertLetsStoredUserChoicesWin)
{
    auto first = make_category("c1");
    first.enabled = 0;
    first.channel_count = 5;
    ASSERT_TRUE(upsert_categories(db(), { first, make_category("c2") }));
    database.exec("UPDATE categories SET filter_words = '[\"x\"]', alias = 'Mine' WHERE category_id = 'c1'");

    // Each field tests one rule: the name and channel_count are replaced by the incoming values,
    // while the stored enabled flag and filter words win over them.
    auto again = make_category("c1");
    again.category_name = "New name";
    again.enabled = 1;
    again.channel_count = 9;
    again.filter_words = "[]";
    auto c2 = make_category("c2");
    c2.display_order = 4; // a stored NULL is filled
    auto result = upsert_categories(db(), { again, c2, make_category("c3") });
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().inserted, 1u);
    EXPECT_EQ(result.value().updated, 2u);
    EXPECT_EQ(database.text("SELECT category_name || '|' || enabled || '|' || channel_count || '|' || filter_words || '|' || alias"
                            " FROM categories WHERE category_id = 'c1'"),
        "New name|0|9|[\"x\"]|Mine");
    EXPECT_EQ(database.count("SELECT display_order FROM categories WHERE category_id = 'c2'"), 4);
}

TEST_F(LiveWriters, ProgrammeReplaceKeepsPinnedChannelsUntilTheirProgrammesAreOld)
{
    // Only pinned names a different source. A blank source or the source being replaced does not
    // protect a channel's programmes.
    database.exec("INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('pinned', 'B'), ('blank', '  '), ('self', 'A')");
    database.exec("INSERT INTO programs (id, stream_id, source_id, end) VALUES"
                  " ('p1', 'plain', 'A', '2999-01-01T00:00:00Z'),"
                  " ('p2', 'pinned', 'A', '2999-01-01T00:00:00Z'),"
                  " ('p3', 'pinned', 'A', '2000-01-01T00:00:00Z'),"
                  " ('p4', 'pinned', 'A', NULL),"
                  " ('p5', 'blank', 'A', '2999-01-01T00:00:00Z'),"
                  " ('p6', 'self', 'A', '2999-01-01T00:00:00Z'),"
                  " ('b1', 'pinned', 'B', '2999-01-01T00:00:00Z')");

    // p1, p5 and p6 go because their channels are not pinned elsewhere; p3 has ended and p4 has no
    // end time, so pinning does not save them. p2 is pinned and ends in the future, so it stays.
    auto result = replace_programs(db(), "A", { make_program("n1", "plain", "A"), make_program("b1", "pinned", "A"), make_program("n2", "x", "A") });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().deleted, 5u); // all but p2
    EXPECT_EQ(result.value().inserted, 2u); // b1 exists already (from B): skipped
    EXPECT_EQ(result.value().updated, 0u);
    EXPECT_EQ(database.text("SELECT group_concat(id) FROM (SELECT id FROM programs ORDER BY id)"), "b1,n1,n2,p2");
    EXPECT_EQ(database.text("SELECT source_id FROM programs WHERE id = 'b1'"), "B");

    // An empty list still clears the source's guide under the same rule.
    auto cleared = replace_programs(db(), "A", {});
    ASSERT_TRUE(cleared);
    // These are n1 and n2 from the first call. p2 is still protected, and b1 belongs to source B.
    EXPECT_EQ(cleared.value().deleted, 2u);
    EXPECT_EQ(database.text("SELECT group_concat(id) FROM (SELECT id FROM programs ORDER BY id)"), "b1,p2");
}

TEST_F(LiveWriters, SourceMetaInsertsThenChangesOnlyTheGivenFields)
{
    SourceMetaUpdate meta;
    meta.source_id = "s1";
    meta.epg_url = "http://guide/xml";
    meta.channel_count = 10;
    ASSERT_TRUE(upsert_source_meta(db(), meta));
    EXPECT_EQ(database.text("SELECT epg_timeshift_hours FROM sourcesMeta"), "<null>"); // not the column default

    // Everything but the id and last_synced is unset here, so the values stored by the first call
    // must stay.
    SourceMetaUpdate later;
    later.source_id = "s1";
    later.last_synced = "2024-05-01T18:00:00Z";
    ASSERT_TRUE(upsert_source_meta(db(), later));
    // In SQL, joining with NULL gives NULL, so losing a single one of these fields would spoil the
    // whole text.
    EXPECT_EQ(database.text("SELECT epg_url || '|' || channel_count || '|' || last_synced FROM sourcesMeta"),
        "http://guide/xml|10|2024-05-01T18:00:00Z");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sourcesMeta"), 1);
}

TEST_F(LiveWriters, ChannelMetadataKeepsMeasurementsAProbeDidNotMake)
{
    BulkChannelMetadata first { "c1", "s1", 1920, 1080, 25.0, "Stereo", "1080p", 4000, 128, 4128, "t1" };
    ASSERT_TRUE(upsert_channel_metadata(db(), { first }));
    // Only fps and bitrate_kbps are measured this time; the other measurements are unset. The
    // values are positional, so their order must match the record's declaration.
    BulkChannelMetadata partial { "c1", "s2", std::nullopt, std::nullopt, 50.0, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, 6000, std::nullopt };
    auto result = upsert_channel_metadata(db(), { partial });
    ASSERT_TRUE(result);
    // The row for c1 already existed, yet it is counted as inserted: this writer's count does not
    // separate new rows from known ones.
    EXPECT_EQ(result.value().inserted, 1u);
    // The width and quality label survive, while fps and the bitrate take the new values.
    // source_id and last_updated are not measurements and are always overwritten, even by null.
    EXPECT_EQ(database.text("SELECT source_id || '|' || resolution_width || '|' || fps || '|' || quality_label || '|' || bitrate_kbps"
                            " || '|' || IFNULL(last_updated, 'null') FROM channelMetadata"),
        "s2|1920|50.0|1080p|6000|null");
}

TEST_F(LiveWriters, DeletesTakeAnyNumberOfIdsInOneTransaction)
{
    constexpr int COUNT = 40'000; // above SQLite's parameter limit of one statement
    std::vector<BulkChannel> channels;
    std::vector<std::string> ids;
    for (int i = 0; i < COUNT; ++i) {
        // Each channel has one category, so the delete must also clear 40,000 links.
        channels.push_back(make_channel(fmt::format("c{}", i), "s1", R"(["k"])"));
        ids.push_back(fmt::format("c{}", i));
    }
    ASSERT_TRUE(upsert_channels(db(), channels));
    // An id without a row is no error and does not add to the count.
    ids.push_back("never-existed");

    auto deleted = delete_channels(db(), ids);
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_EQ(deleted.value(), static_cast<std::uint64_t>(COUNT));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channel_categories"), 0);

    // An empty id list succeeds and deletes nothing; it does not mean "all channels".
    EXPECT_EQ(delete_channels(db(), {}).value(), 0u);

    ASSERT_TRUE(upsert_categories(db(), { make_category("k1"), make_category("k2") }));
    EXPECT_EQ(delete_categories(db(), { "k1", "zzz" }).value(), 1u);
}

TEST(LiveWritersBusy, HeldWriteLockIsRetriedFiveTimesThenReported)
{
    // The short busy timeout makes SQLite give up quickly on each attempt, so the test does not
    // wait long for the lock.
    kemra::testing::TestDatabase database({ .busy_timeout = 10ms });
    auto holder = database.raw_connection();
    // BEGIN IMMEDIATE takes the write lock at once, without having to write a row.
    ASSERT_TRUE(db::exec(holder.handle(), "BEGIN IMMEDIATE"));

    auto result = upsert_channels(*database.db, { make_channel("a") });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "database is locked");
    // Five attempts have four pauses between them, each 100 ms longer than the last. There is no
    // pause after the final failure.
    EXPECT_EQ(database.sleeps->taken(), (std::vector<std::chrono::milliseconds> { 100ms, 200ms, 300ms, 400ms }));

    // Once the lock is gone the same call goes through.
    ASSERT_TRUE(db::exec(holder.handle(), "COMMIT"));
    EXPECT_TRUE(upsert_channels(*database.db, { make_channel("a") }));
}

TEST(LiveWritersBusy, LockReleasedDuringTheRetriesLetsALaterAttemptSucceed)
{
    // The lock is released by a thread after real time has passed, so the pauses are not merely
    // recorded here. With pauses of 100 and then 200 ms, a release at 150 ms falls before the
    // later attempts.
    kemra::testing::TestDatabase database({ .busy_timeout = 10ms, .record_sleeps = false });
    auto holder = database.raw_connection();
    ASSERT_TRUE(db::exec(holder.handle(), "BEGIN IMMEDIATE"));
    std::thread releaser([&] {
        std::this_thread::sleep_for(150ms);
        (void)db::exec(holder.handle(), "COMMIT");
    });
    auto result = upsert_categories(*database.db, { make_category("c") });
    // Joined before the check, because destroying a thread that is still joinable ends the
    // program, and the thread uses holder by reference.
    releaser.join();
    EXPECT_TRUE(result) << result.error().message;
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 1);
}

TEST(LiveWritersBusy, OtherErrorsFailAtOnceAndWriteNothing)
{
    kemra::testing::TestDatabase database;
    database.exec("CREATE TRIGGER refuse BEFORE INSERT ON channels WHEN NEW.name = 'refused'"
                  " BEGIN SELECT RAISE(ABORT, 'channel refused'); END");
    auto bad = make_channel("z", "s1", R"(["k"])");
    bad.name = "refused";
    // The refused channel stands last, after two good ones. The zero counts below show that one
    // failure leaves neither channels nor links behind.
    auto result = upsert_channels(*database.db, { make_channel("a", "s1", R"(["k"])"), make_channel("b"), bad });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "channel refused");
    // No pause was taken: an error other than a held lock is not retried.
    EXPECT_TRUE(database.sleeps->taken().empty());
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channel_categories"), 0);
}

}
}
