#pragma once

#include "core/result.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db_bulk_ops/data/bulk_write_result.h"
#include "dvr/database.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::db_bulk_ops::detail {

inline std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point started)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

// One whole write: connection, BEGIN IMMEDIATE, the body, COMMIT. The body
// answers the counts; the duration covers the transaction.
template <typename Body>
Result<BulkWriteResult> counted_write(const dvr::DvrDatabase& database, Body&& body)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto started = std::chrono::steady_clock::now();
    auto transaction = KEMRA_TRY(db::Transaction::begin_immediate(connection.handle()));
    BulkWriteResult result = KEMRA_TRY(body(connection.handle()));
    KEMRA_TRY(transaction.commit());
    result.duration_ms = elapsed_ms(started);
    return result;
}

template <typename T, typename Body>
Result<T> plain_write(const dvr::DvrDatabase& database, Body&& body)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto transaction = KEMRA_TRY(db::Transaction::begin_immediate(connection.handle()));
    if constexpr (std::is_void_v<T>) {
        KEMRA_TRY(body(connection.handle()));
        KEMRA_TRY(transaction.commit());
        return {};
    } else {
        T value = KEMRA_TRY(body(connection.handle()));
        KEMRA_TRY(transaction.commit());
        return value;
    }
}

// Runs a prepared upsert and tells whether it inserted a new row: an upsert
// that updates leaves the last insert rowid alone.
inline Result<bool> run_upsert(db::Statement& statement, sqlite3* handle)
{
    sqlite3_set_last_insert_rowid(handle, 0);
    KEMRA_TRY(statement.run());
    return sqlite3_last_insert_rowid(handle) != 0;
}

// Binds one row to a prepared upsert, runs it and counts what it did.
template <typename Row, typename Bind>
Result<void> upsert_counted(db::Statement& statement, sqlite3* handle, const Row& row, Bind& bind, BulkWriteResult& result)
{
    bind(statement, row);
    bool inserted = KEMRA_TRY(run_upsert(statement, handle));
    ++(inserted ? result.inserted : result.updated);
    return {};
}

// Runs one prepared upsert per row, `bind` filling its parameters, and counts
// the rows it inserted and updated.
template <typename Bind, typename Rows>
Result<BulkWriteResult> upsert_rows(sqlite3* handle, const std::string& sql, const Rows& rows, Bind&& bind)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
    BulkWriteResult result;
    for (const auto& row : rows)
        KEMRA_TRY(upsert_counted(statement, handle, row, bind, result));
    return result;
}

// The same over rows that `next` hands out one at a time (see the writers'
// pulled overloads).
template <typename Row, typename Next, typename Bind>
Result<BulkWriteResult> upsert_pulled_rows(sqlite3* handle, const std::string& sql, const Next& next, Bind&& bind)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
    BulkWriteResult result;
    while (const Row* row = KEMRA_TRY(next()))
        KEMRA_TRY(upsert_counted(statement, handle, *row, bind, result));
    return result;
}

// INSERT ... ON CONFLICT(key) DO UPDATE SET, each column set by `assignment`.
template <typename Assignment>
std::string upsert_sql(std::string_view table, std::string_view key, const std::vector<std::string_view>& columns,
    Assignment&& assignment)
{
    std::string names;
    std::string placeholders;
    std::string updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += fmt::format("{}{}", i ? ", " : "", columns[i]);
        placeholders += fmt::format("{}?{}", i ? ", " : "", i + 1);
        if (columns[i] == key)
            continue;
        updates += fmt::format("{}{} = {}", updates.empty() ? "" : ", ", columns[i], assignment(columns[i]));
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT({}) DO UPDATE SET {}", table, names,
        placeholders, key, updates);
}

inline std::string excluded(std::string_view column)
{
    return fmt::format("excluded.{}", column);
}

}
