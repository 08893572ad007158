#include "services/sql/statement_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace kemra::services::sql {

StatementCache::StatementCache(StatementCache&& other) noexcept
    : m_entries(std::exchange(other.m_entries, {}))
{
}

StatementCache& StatementCache::operator=(StatementCache&& other) noexcept
{
    if (this != &other) {
        clear();
        m_entries = std::exchange(other.m_entries, {});
    }
    return *this;
}

StatementCache::~StatementCache()
{
    clear();
}

sqlite3_stmt* StatementCache::take(std::string_view sql)
{
    auto found = std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry& entry) { return entry.sql == sql; });
    if (found == m_entries.rend())
        return nullptr;
    auto* statement = found->statement;
    m_entries.erase(std::next(found).base());
    return statement;
}

void StatementCache::give_back(std::string_view sql, sqlite3_stmt* statement)
{
    if (!statement)
        return;
    if (sql.size() > MAX_TEXT) {
        sqlite3_finalize(statement);
        return;
    }
    // A reset statement holds no read or write lock on the file.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (m_entries.size() >= CAPACITY) {
        sqlite3_finalize(m_entries.front().statement);
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back({ std::string(sql), statement });
}

void StatementCache::clear()
{
    for (auto& entry : m_entries)
        sqlite3_finalize(entry.statement);
    m_entries.clear();
}

}
