#pragma once

#include "core/result.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "logo_cache/logo_row_writer.h"
#include "net/http_client.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kemra::logo_cache {

inline constexpr const char* LOGO_CACHE_FOLDER = "logo_cache";
inline constexpr const char* LOGO_CACHE_DATABASE = "logo_cache.db";
inline constexpr const char* LOGO_USER_AGENT
    = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

// Download clients for logos. A client serves one thread at a time, so each
// download borrows one and hands it back; a few are kept for their open
// connections, the rest are dropped. The lock is held only while lending.
class LogoClientPool {
public:
    explicit LogoClientPool(std::size_t kept);

    class Lease {
    public:
        Lease(LogoClientPool& pool, net::HttpClient client)
            : m_pool(&pool)
            , m_client(std::move(client))
        {
        }
        Lease(Lease&& other) noexcept
            : m_pool(other.m_pool)
            , m_client(std::move(other.m_client))
        {
            other.m_client.reset();
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        net::HttpClient& client() { return *m_client; }

    private:
        LogoClientPool* m_pool;
        std::optional<net::HttpClient> m_client;
    };

    Result<Lease> borrow();
    std::size_t idle() const;

private:
    void give_back(net::HttpClient client);

    std::size_t m_kept;
    mutable std::mutex m_mutex;
    std::vector<net::HttpClient> m_idle;
};

// The one connection every logo lookup shares for its row reads, opened with
// the database. A connection per read cost more than the read itself; behind
// one lock each statement runs at once. Only the lookups use it.
struct SharedLogoConnection {
    std::mutex mutex;
    std::optional<db::Connection> connection;
    // Prepared once per connection, keyed by the address of their SQL text.
    std::vector<std::pair<const char*, db::Statement>> statements;
};

// How the cache's connections meet a locked database.
struct LogoDbSettings {
    std::chrono::milliseconds busy_timeout { 5000 };
    // Switching the file to WAL needs it alone for a moment; a switch that still
    // meets a lock after the busy time-out is tried again this way.
    db::RetryPolicy wal_retry {};
    // The most row changes the writer commits in one transaction.
    std::size_t max_batch = 64;
};

// The disk cache of channel logos: one file per logo URL under `cache_dir` and
// their metadata in `db_path`. Shared by every logo command; nothing in it is
// held across a download.
struct LogoCacheState {
    std::filesystem::path cache_dir;
    std::filesystem::path db_path;
    std::unique_ptr<LogoClientPool> clients;
    LogoDbSettings db_settings;
    SharedLogoConnection shared;
    // One initialisation at a time, so a burst of first lookups opens the database once.
    std::mutex init_mutex;
    // The writer of the lookups' rows, started by the initialisation; swapped
    // under the lock when the database is opened anew.
    std::mutex writer_mutex;
    std::shared_ptr<LogoRowWriter> writer;
    // Set by the first complete initialisation; later ones only check that the
    // folder and the database file are still there.
    std::atomic<bool> initialised { false };
};

// The cache state for logos kept in `cache_dir`. Touches neither disk nor network.
std::shared_ptr<LogoCacheState> logo_cache_state_new(const std::filesystem::path& cache_dir);

}
