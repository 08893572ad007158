/*
 * Writes a batch of JSON rows to a table named at run time, as one transaction of multi-row INSERT
 * statements. bulk_insert_rows() runs insert_once() under the database's retry policy, and each
 * attempt takes its own connection, builds the SQL again and starts its counts from zero. Names go
 * into the SQL text through quote_sql_identifier(), while values are bound as parameters. An
 * attempt that fails is rolled back as a whole, which is what makes running it again possible.
 */
#include "core/log.h"
#include "db_bulk_ops/write_call.h"
#include "db_bulk_ops/writers.h"

#include <algorithm>
#include <limits>

namespace kemra::db_bulk_ops {

namespace {

// Parameters per statement; SQLite allows 32,766.
constexpr std::size_t PARAMETERS_PER_STATEMENT = 30'000;

bool is_identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

void bind_json(db::Statement& statement, int index, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        statement.bind_null(index);
        break;
    case Json::value_t::boolean:
        statement.bind(index, static_cast<std::int64_t>(value.get<bool>() ? 1 : 0));
        break;
    case Json::value_t::number_integer:
        statement.bind(index, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned: {
        // SQLite integers are signed 64-bit, so a number above 9223372036854775807 is stored as a
        // double and may lose its last digits.
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            statement.bind(index, static_cast<double>(number));
        else
            statement.bind(index, static_cast<std::int64_t>(number));
        break;
    }
    case Json::value_t::number_float:
        statement.bind(index, value.get<double>());
        break;
    case Json::value_t::string:
        // Bound without a copy: the text lives in the request, which outlives the statement.
        statement.bind(index, value.get_ref<const std::string&>());
        break;
    default:
        // Arrays and objects are stored as JSON text. dump() returns a temporary, so SQLite has to
        // copy it.
        statement.bind_copy(index, value.dump());
        break;
    }
}

struct InsertCounts {
    std::uint64_t written = 0;
    std::uint64_t ignored = 0;
    bool upsert = false;
};

Result<InsertCounts> insert_once(const dvr::DvrDatabase& database, const BulkInsertRequest& request,
    std::uint64_t& duration_ms)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto started = std::chrono::steady_clock::now();
    if (request.columns.empty())
        return Error { "bulk_insert: no columns provided" };
    InsertCounts counts;
    counts.upsert = equals_ignoring_ascii_case(request.operation, "replace");
    if (request.rows.empty()) {
        duration_ms = 0;
        return counts;
    }
    // Checked for the whole batch before any SQL runs, because values are bound by a running index
    // and one short row would shift the values of the rows after it.
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        if (request.rows[i].size() != request.columns.size())
            return Error::format("bulk_insert: row {} has {} values, expected {}", i, request.rows[i].size(),
                request.columns.size());
    }
    auto table = KEMRA_TRY(quote_sql_identifier(request.table));
    auto key = KEMRA_TRY(quote_sql_identifier(request.primaryKey));
    std::string column_list;
    std::string updates;
    for (const auto& column : request.columns) {
        auto quoted = KEMRA_TRY(quote_sql_identifier(column));
        column_list += column_list.empty() ? quoted : ", " + quoted;
        // The key is matched by ON CONFLICT and so is not updated. If it is the only column,
        // updates stays empty and the insert form that ignores conflicts is used instead.
        if (column != request.primaryKey)
            updates += fmt::format("{}{} = excluded.{}", updates.empty() ? "" : ", ", quoted, quoted);
    }
    std::string group = "(";
    for (std::size_t i = 0; i < request.columns.size(); ++i)
        group += i ? ", ?" : "?";
    group += ")";

    auto statement_for = [&](std::size_t rows) {
        auto groups = fmt::format("{}", fmt::join(repeat_placeholder_group(group, rows), ", "));
        if (!counts.upsert || updates.empty())
            return fmt::format("INSERT OR IGNORE INTO {} ({}) VALUES {}", table, column_list, groups);
        return fmt::format("INSERT INTO {} ({}) VALUES {} ON CONFLICT({}) DO UPDATE SET {}", table, column_list,
            groups, key, updates);
    };

    // With 25 columns a statement takes 30000 / 25 = 1200 rows, so 3000 rows run as 1200, 1200 and
    // 600: full serves the first two slices and partial the last. More columns than the limit
    // would give 0, hence the minimum of 1, without which the loop would not advance.
    auto rows_per_statement = std::max<std::size_t>(1, PARAMETERS_PER_STATEMENT / request.columns.size());
    // Declared after the connection and before the statements, so on an early return the
    // statements are finalised first, then the open transaction is rolled back, then the
    // connection is dropped.
    auto transaction = KEMRA_TRY(db::Transaction::begin_immediate(connection.handle()));
    db::Statement full; // every slice but the last has the same size
    for (std::size_t first = 0; first < request.rows.size(); first += rows_per_statement) {
        auto count = std::min(rows_per_statement, request.rows.size() - first);
        db::Statement partial;
        db::Statement* statement = &full;
        if (count == rows_per_statement) {
            if (!full.handle())
                full = KEMRA_TRY(db::Statement::prepare(connection.handle(), statement_for(count)));
        } else {
            partial = KEMRA_TRY(db::Statement::prepare(connection.handle(), statement_for(count)));
            statement = &partial;
        }
        int index = 1;
        for (std::size_t row = first; row < first + count; ++row) {
            for (const auto& value : request.rows[row])
                bind_json(*statement, index++, value);
        }
        KEMRA_TRY(statement->run());
        auto changed = static_cast<std::uint64_t>(statement->changes());
        counts.written += changed;
        // Changed rows are capped at count so the unsigned subtraction cannot wrap: 600 rows with
        // 590 changed add 10 ignored.
        counts.ignored += count - std::min<std::uint64_t>(changed, count);
    }
    KEMRA_TRY(transaction.commit());
    duration_ms = detail::elapsed_ms(started);
    return counts;
}

}

Result<std::string> quote_sql_identifier(std::string_view name)
{
    // Only ASCII letters, digits and underscores pass, so the quoted name cannot itself contain a
    // quote.
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_identifier_char))
        return Error::format("Invalid SQL identifier: {}", name);
    return fmt::format("\"{}\"", name);
}

std::vector<std::string> repeat_placeholder_group(std::string_view group, std::size_t count)
{
    return std::vector<std::string>(count, std::string(group));
}

Result<BulkWriteResult> bulk_insert_rows(const dvr::DvrDatabase& database, const BulkInsertRequest& request)
{
    std::uint64_t duration_ms = 0;
    auto counts = KEMRA_TRY(db::with_busy_retry(database.retry_policy(), [&] { return insert_once(database, request, duration_ms); }));
    if (request.rows.empty())
        return BulkWriteResult {};
    log::logger("kemra::db_bulk_ops")
        ->info("[DB] Bulk {} into {}: {} rows written, {} ignored in {}ms", counts.upsert ? "upsert" : "insert",
            request.table, counts.written, counts.ignored, duration_ms);
    return BulkWriteResult { counts.written, counts.ignored, 0, duration_ms };
}

}
