/*
 * Checks that RowsJson writes SQLite rows as the same text that building one Json object per row
 * and dumping the array gives. Each query is prepared twice on an in-memory database: one
 * statement is stepped through RowsJson, the other through the reference printer, and the two
 * strings must be equal. The queries cover repeated column names, the ends of the integer range,
 * infinities, control characters, broken UTF-8, blobs and an empty result.
 */
#include "services/sql/rows_json.h"

#include "core/json.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace kemra::services::sql {
namespace {

// The rows as Json objects keyed by column name, printed: what the page got
// before the rows were written straight from the columns.
std::string printed_as_objects(sqlite3_stmt* statement)
{
    Json rows = Json::array();
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Json row = Json::object();
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            Json value;
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                value = static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
                break;
            case SQLITE_FLOAT:
                value = sqlite3_column_double(statement, column);
                break;
            case SQLITE_TEXT:
                // The length comes from sqlite3_column_bytes, so text with a zero byte inside,
                // such as char(0, 1, 8, ...), is kept whole instead of ending there.
                value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                break;
            case SQLITE_BLOB: {
                // Set before the loop so that x'' prints as [] and not as null; SQLite gives a
                // null pointer for an empty blob, and the loop then never reads it.
                value = Json::array();
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i)
                    value.push_back(bytes[i]);
                break;
            }
            default:
                value = nullptr;
            }
            // Assigning by name lets a later column replace an earlier one: the query with k, k, K
            // and an empty name prints {"":4,"K":3,"k":2}.
            row[sqlite3_column_name(statement, column)] = value;
        }
        rows.push_back(row);
    }
    // With replace, bytes that are not UTF-8 become U+FFFD, where dump would throw by default: ff
    // 41 c3 prints as U+FFFD, A, U+FFFD. Infinities print as null.
    return rows.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string written(sqlite3_stmt* statement)
{
    RowsJson rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.add_row(statement);
    // A statement without rows reaches this with no add_row call, and the text must still be [].
    return rows.finish();
}

TEST(RowsJson, WritesTheSameTextAsPrintingRowObjects)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    for (const char* sql : {
             "SELECT 1 AS z, 'x' AS a, NULL AS m",
             // Equal names: the last column's value; keys in name order.
             "SELECT 1 AS k, 2 AS k, 3 AS K, 4 AS \"\"",
             "SELECT -9223372036854775808 AS lo, 9223372036854775807 AS hi, 0.1 AS f, 1.0 AS one, -0.0 AS nz, "
             "1e300 AS big, 9e999 AS inf, -9e999 AS ninf",
             "SELECT 'quote \" back \\ slash / tab \t nl \n' AS t, char(0, 1, 8, 12, 13, 31, 127) AS controls",
             "SELECT 'Первый канал, Café, 😀' AS utf8, CAST(x'ff41c3' AS TEXT) AS broken, "
             "CAST(x'eda080' AS TEXT) AS surrogate, CAST(x'c0af' AS TEXT) AS overlong",
             "SELECT x'00ff10' AS b, x'' AS empty, '' AS e",
             "SELECT value AS v, value * 2 AS \"two \"\"quoted\"\"\" FROM json_each('[1, 2, 3]')",
             "SELECT 1 WHERE 0",
         }) {
        // Each printer steps a statement of its own to the end, so neither moves the other's
        // cursor.
        sqlite3_stmt* first = nullptr;
        sqlite3_stmt* second = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &first, nullptr), SQLITE_OK) << sql;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &second, nullptr), SQLITE_OK) << sql;
        EXPECT_EQ(written(first), printed_as_objects(second)) << sql;
        sqlite3_finalize(first);
        sqlite3_finalize(second);
    }
}

}
}
