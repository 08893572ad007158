#pragma once

#include "core/result.h"
#include "db/get_connection.h"
#include "db/pool.h"
#include "db/transaction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

// The current UTC time in whole Unix seconds; tests hand in their own.
using UnixClock = std::function<std::int64_t()>;
std::int64_t system_unix_seconds();

// The native side's handle on kemra.db: it owns the one connection pool that
// every native writer draws from.
class DvrDatabase {
public:
    // kemra.db in the application's data folder, with the standard pool.
    static Result<std::shared_ptr<DvrDatabase>> open(shell::AppHandle& app);
    // Any file with any pool settings (their path is replaced by `path`).
    static Result<std::shared_ptr<DvrDatabase>> open_at(
        const std::filesystem::path& path, db::PoolSettings settings, db::RetryPolicy retry = {}, UnixClock clock = {});

    // 32 connections with a 30 s busy time-out each, all kept open.
    static db::PoolSettings standard_pool_settings(
        const std::filesystem::path& path, std::chrono::milliseconds busy_timeout = std::chrono::seconds(30));

    Result<db::PooledConnection> get_connection() const
    {
        auto connection = m_pool->get();
        if (!connection)
            return Error::format(fmt::runtime(db::GET_CONNECTION_FAILED), connection.error().message);
        return connection;
    }

    // Copies the write-ahead log back into the file and truncates it.
    Result<void> wal_checkpoint() const;
    // The same, giving up once `bound` has passed: waiting for a connection and
    // for locks other connections or processes hold both count against it.
    Result<void> wal_checkpoint(std::chrono::milliseconds bound) const;

    // How the retrying writers wait between attempts.
    const db::RetryPolicy& retry_policy() const { return m_retry; }
    const std::filesystem::path& path() const { return m_path; }
    // "Now" for every store operation that stamps a row.
    std::int64_t now() const { return m_clock ? m_clock() : system_unix_seconds(); }
    db::ConnectionPool& pool() const { return *m_pool; }

    DvrDatabase(std::filesystem::path path, std::unique_ptr<db::ConnectionPool> pool, db::RetryPolicy retry, UnixClock clock = {})
        : m_path(std::move(path))
        , m_pool(std::move(pool))
        , m_retry(std::move(retry))
        , m_clock(std::move(clock))
    {
    }

private:
    std::filesystem::path m_path;
    std::unique_ptr<db::ConnectionPool> m_pool;
    db::RetryPolicy m_retry;
    UnixClock m_clock;
};

}
