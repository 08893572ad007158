/*
 * Checks bulk writes from the request to the stored rows: validation, insert modes and their
 * counts, binding of JSON values, and slicing of large requests. Most tests create a small table,
 * pass a request to bulk_insert_rows and then query the table, because the returned counts alone
 * do not show what was stored. The last test also counts the INSERT statements SQLite runs, to see
 * the slices.
 */
#include "db_bulk_ops/writers.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kemra::db_bulk_ops {
namespace {

BulkInsertRequest request(std::string table, std::vector<std::string> columns, std::vector<std::vector<Json>> rows,
    std::string operation = "insert", std::string key = "key")
{
    // The struct takes the key second, while this helper has it last so that most calls can leave
    // it out.
    return BulkInsertRequest { std::move(table), std::move(key), std::move(columns), std::move(rows), std::move(operation) };
}

TEST(BulkInsert, IdentifiersAreCheckedAndQuoted)
{
    EXPECT_EQ(quote_sql_identifier("vod_Movies2").value(), "\"vod_Movies2\"");
    // The UTF-8 bytes of an accented letter are refused as well, and so is an empty name.
    for (std::string name : { "my table", "t;DROP", "t\"x", "caf\xc3\xa9", "", "a-b" }) {
        auto quoted = quote_sql_identifier(name);
        ASSERT_FALSE(quoted) << name;
        EXPECT_EQ(quoted.error().message, "Invalid SQL identifier: " + name);
    }
    EXPECT_EQ(repeat_placeholder_group("(?, ?)", 3), (std::vector<std::string> { "(?, ?)", "(?, ?)", "(?, ?)" }));
}

TEST(BulkInsert, RequestErrorsComeBeforeAnyWrite)
{
    kemra::testing::TestDatabase database;
    database.exec("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT)");
    struct Case {
        BulkInsertRequest request;
        std::string error;
    };
    // Rows are counted from 0, so "row 1" is the second one; the valid first row must not be
    // written either. The missing table passes the identifier check and is reported by SQLite.
    const Case cases[] = {
        { request("kv", {}, { { 1 } }), "bulk_insert: no columns provided" },
        { request("kv", { "key", "value" }, { { "a", "1" }, { "b" } }), "bulk_insert: row 1 has 1 values, expected 2" },
        { request("k v", { "key", "value" }, { { "a", "1" } }), "Invalid SQL identifier: k v" },
        { request("kv", { "key", "value" }, { { "a", "1" } }, "insert", "key;"), "Invalid SQL identifier: key;" },
        { request("kv", { "key", "" }, { { "a", "1" } }), "Invalid SQL identifier: " },
        { request("missing", { "key" }, { { "a" } }), "no such table: missing" },
    };
    for (const auto& c : cases) {
        auto result = bulk_insert_rows(*database.db, c.request);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM kv"), 0);
    // Without rows the result is all zeros even for a bad table name, so this case returns before
    // the identifiers are checked.
    EXPECT_EQ(bulk_insert_rows(*database.db, request("k v", { "key" }, {})).value(), BulkWriteResult {});
}

TEST(BulkInsert, ModesAndCounts)
{
    kemra::testing::TestDatabase database;
    database.exec("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT)");
    database.exec("INSERT INTO kv VALUES ('k0', 'old'), ('k1', 'old'), ('k2', 'old')");
    std::vector<std::vector<Json>> rows;
    // Keys k0 to k9, of which k0 to k2 are already stored: 7 new and 3 existing.
    for (int i = 0; i < 10; ++i)
        rows.push_back({ fmt::format("k{}", i), "new" });

    // "insert" has to run first. It adds the 7 new keys and counts the 3 existing ones as updated;
    // the later runs find all 10 keys present and so count 0 and 10.
    for (std::string operation : { "insert", "upsert", "Insert" }) {
        auto inserted = bulk_insert_rows(*database.db, request("kv", { "key", "value" }, rows, operation)).release_value();
        EXPECT_EQ(inserted.inserted, operation == "insert" ? 7u : 0u) << operation;
        EXPECT_EQ(inserted.updated, operation == "insert" ? 3u : 10u) << operation;
    }
    // The stored value survives all three operations, so "updated" here counts rows whose key
    // already existed, not rows that changed.
    EXPECT_EQ(database.text("SELECT value FROM kv WHERE key = 'k0'"), "old");

    auto replaced = bulk_insert_rows(*database.db, request("kv", { "key", "value" }, rows, "REPLACE")).release_value();
    // With a column to overwrite, every row counts as inserted, although all 10 keys existed.
    EXPECT_EQ(replaced.inserted, 10u);
    EXPECT_EQ(replaced.updated, 0u);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM kv WHERE value = 'new'"), 10);

    // Only the key: "replace" inserts the missing keys and ignores the rest.
    auto keys = bulk_insert_rows(*database.db, request("kv", { "key" }, { { "k1" }, { "k10" } }, "replace")).release_value();
    EXPECT_EQ(keys.inserted, 1u);
    EXPECT_EQ(keys.updated, 1u);
}

TEST(BulkInsert, ValuesBindByTheirJsonKind)
{
    kemra::testing::TestDatabase database;
    // Column v has no declared type, so SQLite stores each value in the type it was bound with.
    database.exec("CREATE TABLE anything (key TEXT PRIMARY KEY, v)");
    // True becomes the integer 1, and an integer above the signed 64-bit range becomes a real. An
    // object is stored as compact JSON text with sorted keys, so "a" comes out before "b".
    std::vector<std::vector<Json>> rows = {
        { "null", nullptr },
        { "true", true },
        { "int", -5 },
        { "huge", 18446744073709551615ULL },
        { "real", 2.5 },
        { "text", "héllo" },
        { "object", Json { { "b", 1 }, { "a", Json::array({ 1, "x" }) } } },
    };
    ASSERT_TRUE(bulk_insert_rows(*database.db, request("anything", { "key", "v" }, rows)));
    // IFNULL is needed because joining a NULL makes the whole text NULL, and group_concat would
    // skip that row.
    EXPECT_EQ(database.text("SELECT group_concat(key || ':' || typeof(v) || ':' || IFNULL(v, '-'), ' ') FROM anything"),
        "null:null:- true:integer:1 int:integer:-5 huge:real:1.84467440737096e+19 real:real:2.5 text:text:héllo "
        "object:text:{\"a\":[1,\"x\"],\"b\":1}");
}

TEST(BulkInsert, LargeRequestsRunInSlicesOfOneTransaction)
{
    // Declared before the database, whose connections keep a pointer to it through the trace.
    std::atomic<int> inserts = 0;
    kemra::testing::TestDatabase database({ .extra_setup = [&](sqlite3* handle) -> Result<void> {
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void* counter, void* statement, void*) -> int {
                // The C callback cannot capture, so the counter arrives as the context pointer
                // given last to sqlite3_trace_v2.
                std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
                if (sql.starts_with("INSERT"))
                    ++*static_cast<std::atomic<int>*>(counter);
                return 0;
            },
            &inserts);
        return {};
    } });
    std::string create = "CREATE TABLE wide (c0 TEXT PRIMARY KEY";
    std::vector<std::string> columns = { "c0" };
    // With 30 columns, a full slice of 1,000 rows holds 30,000 values. The CHECK on each numbered
    // column gives the second half of the test a way to fail a chosen row.
    for (int c = 1; c < 30; ++c) {
        create += fmt::format(", c{} INTEGER CHECK (c{} >= 0)", c, c);
        columns.push_back(fmt::format("c{}", c));
    }
    database.exec(create + ")");

    std::vector<std::vector<Json>> rows;
    for (int r = 0; r < 2001; ++r) {
        std::vector<Json> row = { fmt::format("r{}", r) };
        for (int c = 1; c < 30; ++c)
            row.push_back(r);
        rows.push_back(std::move(row));
    }
    auto written = bulk_insert_rows(*database.db, request("wide", columns, rows, "replace", "c0"));
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value().inserted, 2001u);
    EXPECT_EQ(inserts.load(), 3); // 1,000 + 1,000 + 1 rows
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM wide"), 2001);

    // A failure in the last slice leaves the first two unwritten as well.
    database.exec("DELETE FROM wide");
    // The last row is the only one in the third slice, and index 5 is column c5. By then 2,000
    // rows have been inserted in the open transaction, so the count of 0 below shows that they
    // were rolled back.
    rows.back()[5] = -1;
    auto failed = bulk_insert_rows(*database.db, request("wide", columns, rows, "replace", "c0"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "CHECK constraint failed: c5 >= 0");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM wide"), 0);
}

}
}
