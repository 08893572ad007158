/*
 * Opens DVR databases on real files and checks what the open leaves on disk: tables, columns,
 * indexes, journal mode, file permissions and the log after a checkpoint. Some tests use
 * TestDatabase, whose raw connections still work once its own database object is released; others
 * call DvrDatabase::open_at on a temporary folder to control what exists beforehand. Two helpers
 * turn a table's columns and the whole schema into plain values that can be compared with ==.
 */
#include "db/connection.h"
#include "dvr/schema.h"
#include "db_support/test_database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace kemra::dvr {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> columns_of(const testing::TestDatabase& database, const std::string& table)
{
    auto connection = database.raw_connection();
    auto statement = db::Statement::prepare(connection.handle(), "PRAGMA table_info(" + table + ")").release_value();
    std::vector<std::string> names;
    // Rows come in the table's column order and field 1 is the column's name, so the result can be
    // compared in order. A failed step counts as the end of the rows.
    while (statement.step().value_or(false))
        names.push_back(statement.column_text(1));
    return names;
}

std::string schema_dump(const testing::TestDatabase& database)
{
    auto connection = database.raw_connection();
    // SQLite stores a NULL sql for the indexes it makes itself for UNIQUE and PRIMARY KEY; without
    // IFNULL the whole line would become NULL and the index would lose its name. The ORDER BY
    // makes two dumps comparable.
    auto statement = db::Statement::prepare(connection.handle(),
        "SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name")
                         .release_value();
    std::string dump;
    while (statement.step().value_or(false))
        dump += statement.column_text(0) + "\n";
    return dump;
}

TEST(DvrDatabase, FreshFileGetsEveryTableWithItsCanonicalColumnsInWalMode)
{
    testing::TestDatabase database({ .library_schema = false });
    // dvr_tables() is the reference here, so a column added there is checked without an edit to
    // this test. The comparison covers the order of the columns as well as their names.
    for (const auto& table : dvr_tables()) {
        std::vector<std::string> expected;
        for (const auto& column : table.columns)
            expected.emplace_back(column.name);
        EXPECT_EQ(columns_of(database, std::string(table.name)), expected) << table.name;
    }
    for (const char* index : { "idx_dvr_schedules_status", "idx_dvr_schedules_time", "idx_dvr_schedules_source",
             "idx_dvr_recordings_schedule", "idx_dvr_recordings_status", "idx_dvr_recordings_keep",
             "idx_tv_episodes_tvmaze_ep_id", "idx_tv_watchlist_added", "idx_tv_episodes_tvmaze",
             "idx_tv_episodes_airdate" }) {
        EXPECT_EQ(database.count(fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '{}'", index)), 1)
            << index;
    }
    EXPECT_EQ(database.text("PRAGMA journal_mode"), "wal");
    // The DVR tables carry no foreign keys, so the page may write them in any order.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'dvr_%' AND sql LIKE '%REFERENCES%'"), 0);
}

TEST(DvrDatabase, TableThePageCreatedFirstGainsTheMissingColumnsAndKeepsItsOwn)
{
    testing::TempDir dir;
    {
        // Lives only in this block, so it is closed before open_at meets a file that already holds
        // the table and one row.
        auto connection = db::Connection::open(dir / "kemra.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).release_value();
        testing::load_fixture(connection.handle(), "page_dvr_recordings.sql");
        ASSERT_TRUE(db::exec(connection.handle(),
            "INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, actual_start, created_at, keep_until)"
            " VALUES ('/r/a.ts', 'a.ts', 'One', 'News', 10, 11, 99)"));
    }
    auto settings = DvrDatabase::standard_pool_settings(dir / "kemra.db");
    settings.max_size = 2;
    auto database = DvrDatabase::open_at(dir / "kemra.db", settings);
    ASSERT_TRUE(database) << database.error().message;

    auto connection = database.value()->get_connection().release_value();
    auto statement = db::Statement::prepare(connection.handle(),
        "SELECT keep_until, stream_type, reconnect_strategy, stop_reason FROM dvr_recordings")
                         .release_value();
    ASSERT_TRUE(statement.step().value_or(false));
    // The row keeps its 99, and reads NULL in the three columns its INSERT did not name.
    EXPECT_EQ(statement.column_int64(0), 99);
    EXPECT_TRUE(statement.column_is_null(1));
    EXPECT_TRUE(statement.column_is_null(2));
    EXPECT_TRUE(statement.column_is_null(3));
}

TEST(DvrDatabase, SecondOpenChangesNothing)
{
    testing::TestDatabase database({ .library_schema = false });
    auto first = schema_dump(database);
    // Drops the test's hold on the first database object before the file is opened again.
    // `database` itself stays, as schema_dump() needs its raw connections.
    database.db.reset();
    auto settings = DvrDatabase::standard_pool_settings(database.path);
    settings.max_size = 2;
    ASSERT_TRUE(DvrDatabase::open_at(database.path, settings));
    EXPECT_EQ(schema_dump(database), first);
}

TEST(DvrDatabase, WalCheckpointEmptiesTheLogAndToleratesABlockingReader)
{
    // The short timeout keeps the blocked checkpoint below from waiting long for the reader.
    testing::TestDatabase database({ .busy_timeout = 20ms });
    database.exec("INSERT INTO categories (category_id) VALUES ('a'), ('b')");
    auto wal = database.path.string() + "-wal";

    auto reader = database.raw_connection();
    // BEGIN alone takes no snapshot; the SELECT does, and while it is held the log cannot be
    // reset.
    ASSERT_TRUE(db::exec(reader.handle(), "BEGIN; SELECT COUNT(*) FROM categories"));
    EXPECT_TRUE(database.db->wal_checkpoint()); // blocked: logged, still a success
    ASSERT_TRUE(db::exec(reader.handle(), "COMMIT"));

    ASSERT_TRUE(database.db->wal_checkpoint());
    // Truncated, not deleted: file_size() would throw if the log were gone. The count that follows
    // shows that the rows moved into the main file and were not dropped with the log.
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 2);
}

TEST(DvrDatabase, PooledConnectionsKeepSqlitesDefaultOfUncheckedForeignKeys)
{
    // The page's connection does not check them either: a write must not pass
    // there and fail here.
    testing::TestDatabase database;
    auto connection = database.db->get_connection().release_value();
    // The test adds no show 1 first, so this insert would fail on a connection with foreign keys
    // switched on.
    auto orphan = db::exec(connection.handle(), "INSERT INTO tv_episodes (tvmaze_id, tvmaze_episode_id) VALUES (1, 2)");
    EXPECT_TRUE(orphan) << orphan.error().message;
}

TEST(DvrDatabase, TheLibraryItsLogAndANewFolderAreTheOwnersOnly)
{
    // The test database's file is made by a plain connection first, as 0644.
    testing::TestDatabase database;
    // The write gives SQLite a reason to have its -wal and -shm files beside the database, so the
    // loop finds all three.
    database.exec("INSERT INTO categories (category_id) VALUES ('a')");
    for (const char* suffix : { "", "-wal", "-shm" })
        EXPECT_EQ(testing::mode_of(database.path.string() + suffix), 0600u) << suffix;

    testing::TempDir dir;
    // The data folder does not exist yet: open_at has to create it, and its mode is checked along
    // with the file's.
    auto path = dir / "data" / "kemra.db";
    auto settings = DvrDatabase::standard_pool_settings(path);
    settings.max_size = 1;
    ASSERT_TRUE(DvrDatabase::open_at(path, settings));
    EXPECT_EQ(testing::mode_of(path.parent_path()), 0700u);
    EXPECT_EQ(testing::mode_of(path), 0600u);
}

}
}
