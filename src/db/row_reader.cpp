/*
 * Turns column values of the current row into C++ values, refusing a value whose SQLite type does
 * not fit instead of letting SQLite convert it. The constructor maps names to indexes once; a
 * get() then looks up the index, checks the type and only then reads the value. The optional text,
 * string_view and optional 64-bit readers touch SQLite themselves, and the others build on them,
 * so a required integer is an optional one with none turned into an error.
 */
#include "db/row_reader.h"

#include <fmt/format.h>

#include <limits>

namespace kemra::db {

namespace {

const char* type_name(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "Integer";
    case SQLITE_FLOAT:
        return "Real";
    case SQLITE_TEXT:
        return "Text";
    case SQLITE_BLOB:
        return "Blob";
    default:
        return "Null";
    }
}

Error type_error(int found, std::string_view column, const char* expected)
{
    return Error { fmt::format(fmt::runtime(COLUMN_TYPE_ERROR), type_name(found), column, expected) };
}

}

// The reader keeps a pointer to the statement, so the Statement object must stay at its address
// and not be moved from while the reader is used. When two result columns share a name, emplace()
// keeps the first: with "id" at 0 and again at 3, "id" reads column 0.
RowReader::RowReader(const Statement& statement)
    : m_statement(&statement)
{
    int count = sqlite3_column_count(statement.handle());
    for (int i = 0; i < count; ++i) {
        if (const char* name = sqlite3_column_name(statement.handle(), i))
            m_columns.emplace(name, i);
    }
}

Result<int> RowReader::index_of(std::string_view column) const
{
    auto found = m_columns.find(column);
    if (found == m_columns.end())
        return Error::format("No column named {}", column);
    return found->second;
}

template <>
Result<std::optional<std::string>> RowReader::get<std::optional<std::string>>(std::string_view column) const
{
    int index = KEMRA_TRY(index_of(column));
    int type = sqlite3_column_type(m_statement->handle(), index);
    if (type == SQLITE_NULL)
        return std::optional<std::string>();
    if (type != SQLITE_TEXT)
        return type_error(type, column, "Text");
    return std::optional<std::string>(m_statement->column_text(index));
}

template <>
Result<std::string_view> RowReader::get<std::string_view>(std::string_view column) const
{
    int index = KEMRA_TRY(index_of(column));
    sqlite3_stmt* handle = m_statement->handle();
    int type = sqlite3_column_type(handle, index);
    if (type != SQLITE_TEXT)
        return type_error(type, column, "Text");
    // The text is fetched before its length, since sqlite3_column_text() may convert the value and
    // sqlite3_column_bytes() then counts the bytes of that form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, index));
    if (!text)
        return std::string_view();
    return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(handle, index)));
}

template <>
Result<std::string> RowReader::get<std::string>(std::string_view column) const
{
    return std::string(KEMRA_TRY(get<std::string_view>(column)));
}

template <>
Result<std::optional<std::int64_t>> RowReader::get<std::optional<std::int64_t>>(std::string_view column) const
{
    int index = KEMRA_TRY(index_of(column));
    int type = sqlite3_column_type(m_statement->handle(), index);
    if (type == SQLITE_NULL)
        return std::optional<std::int64_t>();
    if (type != SQLITE_INTEGER)
        return type_error(type, column, "Integer");
    return std::optional<std::int64_t>(m_statement->column_int64(index));
}

template <>
Result<std::int64_t> RowReader::get<std::int64_t>(std::string_view column) const
{
    auto value = KEMRA_TRY(get<std::optional<std::int64_t>>(column));
    // None means the column was NULL, so the error names the found type as Null.
    if (!value)
        return type_error(SQLITE_NULL, column, "Integer");
    return *value;
}

template <>
Result<std::optional<std::int32_t>> RowReader::get<std::optional<std::int32_t>>(std::string_view column) const
{
    auto value = KEMRA_TRY(get<std::optional<std::int64_t>>(column));
    if (!value)
        return std::optional<std::int32_t>();
    // 2147483647 passes and 2147483648 is refused, so the cast below never changes the value.
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return Error::format("Integer {} out of range at column {}", *value, column);
    return std::optional<std::int32_t>(static_cast<std::int32_t>(*value));
}

template <>
Result<std::int32_t> RowReader::get<std::int32_t>(std::string_view column) const
{
    auto value = KEMRA_TRY(get<std::optional<std::int32_t>>(column));
    if (!value)
        return type_error(SQLITE_NULL, column, "Integer");
    return *value;
}

}
