#pragma once

#include "core/result.h"
#include "db/connection.h"

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace kemra::db {

namespace detail {
struct PoolCore;
}

// Set-up run on every connection the pool opens, before it is first handed out.
using ConnectionCustomizer = std::function<Result<void>(sqlite3*)>;

// Gives each new connection a busy time-out, so a statement that meets a lock
// waits for it instead of failing at once.
struct BusyTimeoutCustomizer {
    std::chrono::milliseconds timeout { std::chrono::seconds(30) };
    Result<void> operator()(sqlite3* handle) const;
};

struct PoolSettings {
    std::filesystem::path path;
    int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    std::size_t max_size = 32;
    std::optional<std::size_t> min_idle; // none: the pool keeps max_size open
    std::chrono::milliseconds connection_timeout { std::chrono::seconds(30) };
    std::chrono::milliseconds idle_timeout { std::chrono::minutes(10) };
    std::chrono::milliseconds max_lifetime { std::chrono::minutes(30) };
    bool test_on_check_out = true;
    std::chrono::milliseconds maintenance_interval { std::chrono::seconds(30) };
    ConnectionCustomizer customizer = BusyTimeoutCustomizer {};
};

// A connection borrowed from the pool; it goes back when dropped, after any
// transaction the borrower left open has been rolled back.
class PooledConnection {
public:
    PooledConnection(PooledConnection&&) noexcept;
    PooledConnection& operator=(PooledConnection&&) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    sqlite3* handle() const { return m_connection.handle(); }

private:
    friend struct detail::PoolCore;
    PooledConnection(std::shared_ptr<detail::PoolCore> core, Connection connection,
        std::chrono::steady_clock::time_point created);
    void give_back();

    std::shared_ptr<detail::PoolCore> m_core;
    Connection m_connection;
    std::chrono::steady_clock::time_point m_created;
};

// A fixed set of SQLite connections on one file, each used by one thread at a
// time. Building it opens the minimum number of connections; a housekeeping
// pass replaces connections past their lifetime and refills the pool.
class ConnectionPool {
public:
    static Result<std::unique_ptr<ConnectionPool>> create(PoolSettings settings);
    ~ConnectionPool();

    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Waits up to the connection time-out for a free connection.
    Result<PooledConnection> get();
    // The same with a shorter wait, for callers that must not hold up their thread.
    Result<PooledConnection> get(std::chrono::milliseconds wait);

    struct Counts {
        std::size_t open = 0;
        std::size_t idle = 0;
    };
    Counts counts() const;

    const PoolSettings& settings() const;

private:
    explicit ConnectionPool(std::shared_ptr<detail::PoolCore> core);
    void housekeeping(std::stop_token stop);

    std::shared_ptr<detail::PoolCore> m_core;
    std::jthread m_housekeeper;
};

}
