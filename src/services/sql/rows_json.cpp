/*
 * Turns the rows of an SQLite statement into JSON text without building a Json object per row. The
 * first add_row() works out the quoted keys and their column order, later ones reuse them, and a
 * value is appended according to the type SQLite reports for it in that row. finish() closes the
 * list, which is `[]` when no row was added.
 */
#include "services/sql/rows_json.h"

#include "core/json.h"
#include "core/unicode_text.h"

#include <sqlite3.h>

#include <charconv>
#include <map>

namespace kemra::services::sql {

namespace {

constexpr char HEX[] = "0123456789abcdef";

bool needs_escape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

void append_escaped(std::string& out, unsigned char c)
{
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xf];
    }
}

template <typename Number>
void append_number(std::string& out, Number number)
{
    // Large enough for the longest 64-bit integer, the 20 characters of -9223372036854775808, so
    // the error is not looked at.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, end);
}

void append_column(std::string& out, sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        append_number(out, static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
        return;
    case SQLITE_FLOAT:
        // Numbers print as our Json type prints them (non-finite ones as null).
        out += Json(sqlite3_column_double(statement, column)).dump();
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // Asked after the text, so that it counts the UTF-8 bytes just returned; using a length
        // rather than a terminator keeps text behind an embedded NUL.
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        append_json_string(out, std::string_view(text ? text : "", text ? size : 0));
        return;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        // A blob becomes a list of byte values: bytes 1 and 255 give `[1,255]`, an empty blob
        // `[]`.
        out += '[';
        for (std::size_t i = 0; i < size; ++i) {
            if (i)
                out += ',';
            append_number(out, static_cast<unsigned>(bytes[i]));
        }
        out += ']';
        return;
    }
    default:
        out += "null";
    }
}

}

void append_json_string(std::string& out, std::string_view text)
{
    if (!is_valid_utf8(text)) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out += '"';
    // `run` is the start of the stretch not yet copied. For a"b the quote at index 1 copies `a`,
    // appends `\"` and sets `run` to 2; the last append then copies `b`.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c))
            continue;
        out.append(text.data() + run, i - run);
        append_escaped(out, c);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

RowsJson::RowsJson()
    : m_out("[")
{
}

void RowsJson::add_row(sqlite3_stmt* statement)
{
    if (!m_keyed) {
        m_keyed = true;
        // The map sorts by name and lets a later column overwrite an earlier one of the same name:
        // columns id, name, id give id from column 2, then name from column 1.
        std::map<std::string, int> last_of_name;
        int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            const char* name = sqlite3_column_name(statement, column);
            last_of_name[name ? name : ""] = column;
        }
        bool first = true;
        for (const auto& [name, column] : last_of_name) {
            std::string quoted = first ? "" : ",";
            first = false;
            append_json_string(quoted, name);
            quoted += ':';
            m_keys.push_back({ std::move(quoted), column });
        }
    } else {
        m_out += ',';
    }
    m_out += '{';
    for (const auto& key : m_keys) {
        m_out += key.quoted;
        append_column(m_out, statement, key.column);
    }
    m_out += '}';
}

std::string RowsJson::finish()
{
    m_out += ']';
    return std::move(m_out);
}

}
