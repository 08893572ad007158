#pragma once

#include "core/result.h"
#include "db/pool.h"
#include "db/transaction.h"
#include "dvr/database.h"

#include <mutex>
#include <string_view>

namespace kemra::epg_streaming {

inline constexpr const char* GET_CONNECTION_FAILED = "Failed to get database connection";

// The one process-wide lock that lets a single EPG write touch kemra.db at a
// time. Taken per attempt, before a pooled connection, and never across a
// retry pause.
std::mutex& epg_write_lock();

// A busy or locked database: the error's text, lower-cased, holds "database is
// locked" or "busy".
bool is_db_busy_error(const Error& error);

// A pooled connection; its failure is reported without the pool's own cause,
// which goes to the log.
Result<db::PooledConnection> epg_connection(const dvr::DvrDatabase& database);

// Five attempts with 100, 200, 300 and 400 ms pauses on busy failures.
template <typename Attempt>
auto with_busy_retry(const dvr::DvrDatabase& database, Attempt&& attempt) -> decltype(attempt())
{
    const db::RetryPolicy& policy = database.retry_policy();
    for (int n = 1;; ++n) {
        auto outcome = attempt();
        if (outcome.has_value() || n >= policy.attempts || !is_db_busy_error(outcome.error()))
            return outcome;
        db::sleep_for(policy, policy.step * n);
    }
}

// The rest of an attempt: a write that ran under the lock rolls back what it
// left open when it fails.
void rollback_if_open(sqlite3* handle);

}
