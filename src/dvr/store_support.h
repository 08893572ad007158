#pragma once

#include "core/log.h"
#include "core/result.h"
#include "db/row_reader.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "dvr/database.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Shared plumbing of the DVR and TV-show stores.
namespace kemra::dvr::store {

inline std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::dvr");
}

// Prepares, binds ?1.. in order and runs a statement that answers no rows;
// answers the number of rows it changed.
template <typename... Values>
Result<int> execute(sqlite3* handle, std::string_view sql, const Values&... values)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
    statement.bind_all(values...);
    KEMRA_TRY(statement.run());
    return statement.changes();
}

// The first column of the first row as a 64-bit integer (a COUNT, a MAX).
template <typename... Values>
Result<std::optional<std::int64_t>> query_integer(sqlite3* handle, std::string_view sql, const Values&... values)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, sql));
    statement.bind_all(values...);
    if (!KEMRA_TRY(statement.step()) || statement.column_is_null(0))
        return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(statement.column_int64(0));
}

// The one row a statement answers, read by `read`, or none.
template <typename Record, typename Read>
Result<std::optional<Record>> read_one(db::Statement& statement, Read read)
{
    db::RowReader row(statement);
    if (!KEMRA_TRY(statement.step()))
        return std::optional<Record>();
    return std::optional<Record>(KEMRA_TRY(read(row)));
}

// Prepares and binds a query, then reads its one row by `read`, or none.
template <typename Record, typename Read, typename... Values>
Result<std::optional<Record>> query_one(const DvrDatabase& database, std::string_view sql, Read read, const Values&... values)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), sql));
    statement.bind_all(values...);
    return read_one<Record>(statement, read);
}

// A status kept as text: its stored text and the name log lines show.
template <typename Status>
struct StatusText {
    Status status;
    std::string_view text;
    std::string_view name;
};

template <typename Status, std::size_t N>
const StatusText<Status>& status_entry(const StatusText<Status> (&table)[N], Status status)
{
    return table[static_cast<std::size_t>(status)];
}

// Exact, case-sensitive.
template <typename Status, std::size_t N>
std::optional<Status> status_from_text(const StatusText<Status> (&table)[N], std::string_view text)
{
    for (const auto& entry : table) {
        if (entry.text == text)
            return entry.status;
    }
    return std::nullopt;
}

// Every row, read by `read`; the first row that cannot be read fails the list.
template <typename Record, typename Read>
Result<std::vector<Record>> read_all(db::Statement& statement, Read read)
{
    db::RowReader row(statement);
    std::vector<Record> records;
    while (KEMRA_TRY(statement.step()))
        records.push_back(KEMRA_TRY(read(row)));
    return records;
}

// Hands every row to `read` (a Result<void>(const RowReader&)); a row it cannot
// read is left out with a warning naming its id, so one bad row does not stop
// the list's users.
template <typename Read>
Result<void> for_each_readable(db::Statement& statement, Read read, std::string_view what)
{
    db::RowReader row(statement);
    while (KEMRA_TRY(statement.step())) {
        auto done = read(row);
        if (done)
            continue;
        auto id = row.get<std::int64_t>("id");
        logger()->warn("[DVR DB] Skipping unreadable {} {}: {}", what, id ? fmt::to_string(id.value()) : std::string("?"),
            done.error().message);
    }
    return {};
}

// Every row that can be read, as records; see for_each_readable.
template <typename Record, typename Read>
Result<std::vector<Record>> read_all_readable(db::Statement& statement, Read read, std::string_view what)
{
    std::vector<Record> records;
    KEMRA_TRY(for_each_readable(statement, [&](const db::RowReader& row) -> Result<void> {
        records.push_back(KEMRA_TRY(read(row)));
        return {};
    }, what));
    return records;
}

// Runs `work` (sqlite3* -> Result<T>) inside one BEGIN IMMEDIATE transaction on
// a pooled connection, the whole attempt again while the database is busy or
// locked. A failed attempt is rolled back, so no half-done write stays.
template <typename Work>
auto in_write_transaction(const DvrDatabase& database, Work work) -> decltype(work(std::declval<sqlite3*>()))
{
    using Outcome = decltype(work(std::declval<sqlite3*>()));
    auto connection = KEMRA_TRY(database.get_connection());
    sqlite3* handle = connection.handle();
    return db::with_busy_retry(database.retry_policy(), [&]() -> Outcome {
        auto transaction = KEMRA_TRY(db::Transaction::begin_immediate(handle));
        if constexpr (std::is_same_v<Outcome, Result<void>>) {
            KEMRA_TRY(work(handle));
            KEMRA_TRY(transaction.commit());
            return {};
        } else {
            auto value = KEMRA_TRY(work(handle));
            KEMRA_TRY(transaction.commit());
            return value;
        }
    });
}

}
