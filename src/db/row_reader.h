#pragma once

#include "core/result.h"
#include "db/statement.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kemra::db {

// The one error text of a value whose SQLite type does not fit its field.
inline constexpr const char* COLUMN_TYPE_ERROR = "Invalid column type {} at column {}: {} expected";

// Reads the current row of a statement by column name, strictly: a text field
// takes only a TEXT value, an integer field only an INTEGER within its range,
// and only an optional field takes NULL (as none). Build it once after
// prepare; it is valid while the statement lives.
class RowReader {
public:
    explicit RowReader(const Statement& statement);

    // T is std::string, std::int64_t, std::int32_t or std::optional of one of
    // them, or std::string_view: a text without a copy, valid until the next step.
    template <typename T>
    Result<T> get(std::string_view column) const;

    bool has_column(std::string_view column) const { return m_columns.contains(column); }

private:
    Result<int> index_of(std::string_view column) const;

    // Looked up by string_view, so reading a field allocates nothing.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view> {}(name); }
    };

    const Statement* m_statement;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_columns;
};

template <>
Result<std::string> RowReader::get<std::string>(std::string_view column) const;
template <>
Result<std::optional<std::string>> RowReader::get<std::optional<std::string>>(std::string_view column) const;
template <>
Result<std::string_view> RowReader::get<std::string_view>(std::string_view column) const;
template <>
Result<std::int64_t> RowReader::get<std::int64_t>(std::string_view column) const;
template <>
Result<std::optional<std::int64_t>> RowReader::get<std::optional<std::int64_t>>(std::string_view column) const;
template <>
Result<std::int32_t> RowReader::get<std::int32_t>(std::string_view column) const;
template <>
Result<std::optional<std::int32_t>> RowReader::get<std::optional<std::int32_t>>(std::string_view column) const;

}
