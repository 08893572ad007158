#pragma once

#include "core/result.h"
#include "db/connection.h"
#include "db/statement.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace kemra::logo_cache {

inline constexpr const char* ROW_WRITE_FAILED = "Failed to write logo cache row";
inline constexpr const char* WRITER_STOPPED = "The logo cache writer has stopped";

// The outcome of one download, as its row records it.
struct LogoRowChange {
    enum class Kind : std::uint8_t { Success, Failure };
    Kind kind = Kind::Success;
    std::string url_hash;
    std::string url;
    std::string extension;
    std::int64_t now = 0;
    std::int64_t size = 0; // Success only
};

// The one writer of logo_cache_meta rows for lookups: a thread that owns the
// write connection and commits what is queued, up to `max_batch` changes, in
// one transaction. With one writer the lookups never meet in SQLite's busy
// sleeps, and a batch costs one commit however many lookups it serves.
class LogoRowWriter {
public:
    // Fails with SQLite's error when the statements cannot be prepared.
    static Result<std::shared_ptr<LogoRowWriter>> start(db::Connection connection, std::size_t max_batch);
    ~LogoRowWriter();

    LogoRowWriter(const LogoRowWriter&) = delete;
    LogoRowWriter& operator=(const LogoRowWriter&) = delete;

    // Queues the change. The future answers once the transaction holding it has
    // committed, or with the row's own error or its transaction's.
    std::future<Result<void>> submit(LogoRowChange change);
    // submit(), waited for: the row is in the database when this answers success.
    Result<void> write(LogoRowChange change);
    // Commits everything queued, then ends the thread; later changes are
    // refused with WRITER_STOPPED. Called by the owner only.
    void stop();

private:
    struct Pending {
        LogoRowChange change;
        std::promise<Result<void>> answer;
    };

    LogoRowWriter(db::Connection connection, db::Statement record_success, db::Statement record_failure, std::size_t max_batch);
    void run(std::stop_token stop);
    void commit_batch(std::vector<Pending>& batch);
    Result<void> apply(const LogoRowChange& change);

    db::Connection m_connection;
    db::Statement m_record_success;
    db::Statement m_record_failure;
    std::size_t m_max_batch;

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Pending> m_queue;
    std::stop_source m_stop;

    // Last, so it starts once everything above is built.
    std::jthread m_thread;
};

}
