/*
 * Opens, commits and rolls back a write transaction, and supplies the busy test and the sleep that
 * with_busy_retry() relies on.
 */
#include "db/transaction.h"

#include "db/connection.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace kemra::db {

Result<Transaction> Transaction::begin_immediate(sqlite3* handle)
{
    KEMRA_TRY(exec(handle, "BEGIN IMMEDIATE"));
    return Transaction(handle);
}

Result<void> Transaction::commit()
{
    auto handle = std::exchange(m_handle, nullptr);
    if (!handle)
        return Error { "no transaction is open" };
    auto committed = exec(handle, "COMMIT");
    // A COMMIT that fails as busy leaves the transaction open, while some errors make SQLite roll
    // back by itself; autocommit being off tells that a ROLLBACK is still needed.
    if (!committed && !sqlite3_get_autocommit(handle))
        (void)exec(handle, "ROLLBACK");
    return committed;
}

void Transaction::rollback()
{
    auto handle = std::exchange(m_handle, nullptr);
    if (handle && !sqlite3_get_autocommit(handle))
        (void)exec(handle, "ROLLBACK");
}

bool is_busy_error(const Error& error)
{
    // Matching is done on the lower-cased text, so "Database is locked" also counts.
    std::string lower = error.message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("database is locked") != std::string::npos || lower.find("busy") != std::string::npos;
}

void sleep_for(const RetryPolicy& policy, std::chrono::milliseconds duration)
{
    if (policy.sleep)
        policy.sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

}
