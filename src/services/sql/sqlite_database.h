#pragma once

#include "core/json.h"
#include "core/result.h"
#include "services/sql/statement_cache.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kemra::services::sql {

// Why a statement that attaches a database file (ATTACH, VACUUM INTO) fails.
inline constexpr const char* ATTACH_REFUSED
    = "attaching a database file is not allowed (ATTACH and VACUUM INTO are refused)";

struct ExecuteOutcome {
    std::int64_t rows_affected { 0 };
    std::int64_t last_insert_id { 0 };
};

// One SQLite connection, used by one thread at a time, that reaches no file but
// its own: statements attaching another one are refused. Values are always
// bound as parameters: "$N" takes the N-th value wherever it stands in the
// text, "?" the value at its own position, "?N" the N-th value.
class SqliteDatabase {
public:
    static Result<SqliteDatabase> open(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout);

    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Runs every statement of the text, binding `values` to each.
    Result<ExecuteOutcome> execute(std::string_view sql, const Json& values);
    // Runs one statement and answers its rows as objects keyed by column name,
    // already written as JSON text (see core/json_text.h).
    Result<Json> select(std::string_view sql, const Json& values);

    bool in_transaction() const;
    // Frees the unused pages of the connection's page cache when it holds more
    // than `kept_bytes`; answers whether it did.
    bool release_cache_above(std::size_t kept_bytes);
    sqlite3* handle() const { return m_db; }

private:
    explicit SqliteDatabase(sqlite3* db)
        : m_db(db)
    {
    }

    sqlite3* m_db { nullptr };
    // Finalized before the connection closes.
    StatementCache m_statements;
};

// Binds the page's values to a prepared statement's parameters.
Result<void> bind_values(sqlite3_stmt* statement, const Json& values);

}
