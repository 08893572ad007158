#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace kemra::services::sql {

// The prepared statements a connection ran last, by their exact text, so a
// statement the page sends again is not parsed and planned again. Statements
// are handed out reset and taken back after use; the least recently used goes
// when the cache is full. SQLite prepares a kept statement again by itself
// when the schema changed.
class StatementCache {
public:
    // Texts longer than this are rarely sent twice (lists of values spelled out).
    static constexpr std::size_t MAX_TEXT = 16 * 1024;
    static constexpr std::size_t CAPACITY = 32;

    StatementCache() = default;
    StatementCache(StatementCache&& other) noexcept;
    StatementCache& operator=(StatementCache&& other) noexcept;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();

    // The kept statement of this text, now owned by the caller; nullptr if none.
    sqlite3_stmt* take(std::string_view sql);
    // Resets the statement and keeps it for its text, or finalizes it when the
    // text is too long to keep.
    void give_back(std::string_view sql, sqlite3_stmt* statement);
    // Finalizes every kept statement.
    void clear();

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* statement;
    };
    // Most recently used last.
    std::vector<Entry> m_entries;
};

}
