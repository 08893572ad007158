/*
 * Checks which SQLite storage types each C++ field type accepts, and the exact error for the rest.
 * A single SELECT of literals produces one row with a column for each type and for both sides of
 * the 32-bit range. The table of cases then runs six getters over each column, and the last lines
 * check the values themselves. No tables are needed, so the library schema is left out.
 */
#include "db/row_reader.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

namespace kemra::db {
namespace {

// Each getter against each SQLite type: "ok" or the error text.
TEST(RowReader, EachFieldKindTakesOnlyItsOwnTypes)
{
    testing::TestDatabase database({ .library_schema = false });
    auto connection = database.db->get_connection().release_value();
    // The statement is declared after its connection and so is destroyed before it. The value
    // 2147483648 is one above the largest 32-bit integer, and -2147483648 is the smallest.
    auto statement = Statement::prepare(connection.handle(),
        "SELECT 'text' AS t, 42 AS i, NULL AS n, 1.5 AS r, x'00' AS b, 2147483648 AS wide, -2147483648 AS low")
                         .release_value();
    // The statement has to stand on a row before its fields can be read.
    ASSERT_TRUE(statement.step().value());
    RowReader row(statement);

    // Generic, because each getter returns a different Result type.
    auto outcome = [](const auto& result) { return result ? std::string("ok") : result.error().message; };
    struct Case {
        const char* column;
        std::string text, optional_text, int64, optional_int64, int32;
    };
    // Only the optional getters take Null, and even they report a missing column as an error. Real
    // is not rounded to an integer. The wide number is refused only as a 32-bit integer, with a
    // range error instead of a type error.
    const Case cases[] = {
        { "t", "ok", "ok", "Invalid column type Text at column t: Integer expected", "Invalid column type Text at column t: Integer expected",
            "Invalid column type Text at column t: Integer expected" },
        { "i", "Invalid column type Integer at column i: Text expected", "Invalid column type Integer at column i: Text expected", "ok", "ok",
            "ok" },
        { "n", "Invalid column type Null at column n: Text expected", "ok", "Invalid column type Null at column n: Integer expected", "ok",
            "Invalid column type Null at column n: Integer expected" },
        { "r", "Invalid column type Real at column r: Text expected", "Invalid column type Real at column r: Text expected",
            "Invalid column type Real at column r: Integer expected", "Invalid column type Real at column r: Integer expected",
            "Invalid column type Real at column r: Integer expected" },
        { "b", "Invalid column type Blob at column b: Text expected", "Invalid column type Blob at column b: Text expected",
            "Invalid column type Blob at column b: Integer expected", "Invalid column type Blob at column b: Integer expected",
            "Invalid column type Blob at column b: Integer expected" },
        { "wide", "Invalid column type Integer at column wide: Text expected", "Invalid column type Integer at column wide: Text expected", "ok",
            "ok", "Integer 2147483648 out of range at column wide" },
        { "low", "Invalid column type Integer at column low: Text expected", "Invalid column type Integer at column low: Text expected", "ok",
            "ok", "ok" },
        { "missing", "No column named missing", "No column named missing", "No column named missing", "No column named missing",
            "No column named missing" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(row.get<std::string>(c.column)), c.text) << c.column;
        // A view follows the same rules as a string, so it shares the expected text.
        EXPECT_EQ(outcome(row.get<std::string_view>(c.column)), c.text) << c.column;
        EXPECT_EQ(outcome(row.get<std::optional<std::string>>(c.column)), c.optional_text) << c.column;
        EXPECT_EQ(outcome(row.get<std::int64_t>(c.column)), c.int64) << c.column;
        EXPECT_EQ(outcome(row.get<std::optional<std::int64_t>>(c.column)), c.optional_int64) << c.column;
        EXPECT_EQ(outcome(row.get<std::int32_t>(c.column)), c.int32) << c.column;
    }
    // The table tells only that a getter succeeded, so the values are compared here.
    EXPECT_EQ(row.get<std::string>("t").value(), "text");
    EXPECT_EQ(row.get<std::string_view>("t").value(), "text");
    EXPECT_EQ(row.get<std::int32_t>("low").value(), -2147483648);
    EXPECT_EQ(row.get<std::optional<std::int32_t>>("n").value(), std::nullopt);
}

}
}
