#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace kemra::services::sql {

// Writes a statement's rows as the JSON text of a list of objects keyed by
// column name, straight from the columns: the same text as building each row
// as a Json object and printing the list (keys in name order, of equal names
// the last column's value, invalid UTF-8 replaced).
class RowsJson {
public:
    RowsJson();

    // Appends the statement's current row; the first row fixes the keys.
    void add_row(sqlite3_stmt* statement);
    // The list's text; the writer is spent afterwards.
    std::string finish();

private:
    struct Key {
        std::string quoted; // "name": with its separator before it
        int column;
    };
    std::vector<Key> m_keys;
    bool m_keyed { false };
    std::string m_out;
};

// Appends `text` as a JSON string.
void append_json_string(std::string& out, std::string_view text);

}
