#include "epg_streaming/program_writer.h"

#include "core/log.h"
#include "db/connection.h"
#include "db/statement.h"
#include "epg_streaming/epg_database.h"
#include "epg_streaming/progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace kemra::epg_streaming {

namespace {

constexpr std::uint64_t MAX_LOCK_WAIT_MS = 120'000;
constexpr std::chrono::milliseconds BUSY_PAUSE { 250 };
constexpr int STANDARD_BUSY_TIMEOUT_MS = 30'000;
constexpr std::string_view EMPTY_TEXT = "";

constexpr const char* UPSERT_PROGRAM = "INSERT INTO programs (\n"
                                       "id, stream_id, title, subtitle, description, start, end, source_id\n"
                                       ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
                                       "ON CONFLICT(id) DO UPDATE SET\n"
                                       "title = excluded.title,\n"
                                       "subtitle = excluded.subtitle,\n"
                                       "description = excluded.description,\n"
                                       "start = excluded.start,\n"
                                       "end = excluded.end";

// Random-order index updates of a 25,000-row batch need more than SQLite's
// default 2 MiB page cache to stay off the disk; beyond about 8 MiB the larger
// cache costs more to manage than it saves, and adds to the import's memory.
constexpr const char* BATCH_CACHE_SIZE = "PRAGMA cache_size = -8192";

int current_integer_pragma(sqlite3* handle, const char* pragma, int fallback)
{
    sqlite3_stmt* statement = nullptr;
    int value = fallback;
    if (sqlite3_prepare_v2(handle, pragma, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

int current_busy_timeout(sqlite3* handle)
{
    sqlite3_stmt* statement = nullptr;
    int timeout = STANDARD_BUSY_TIMEOUT_MS;
    if (sqlite3_prepare_v2(handle, "PRAGMA busy_timeout", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        timeout = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return timeout;
}

// Puts the connection's busy time-out and cache size back when the batch ends, however it ends.
class BatchSettingsRestore {
public:
    BatchSettingsRestore(sqlite3* handle, int timeout_ms, int cache_size)
        : m_handle(handle)
        , m_timeout_ms(timeout_ms)
        , m_cache_size(cache_size)
    {
    }
    ~BatchSettingsRestore()
    {
        (void)sqlite3_busy_timeout(m_handle, m_timeout_ms);
        auto restore = fmt::format("PRAGMA cache_size = {}", m_cache_size);
        (void)sqlite3_exec(m_handle, restore.c_str(), nullptr, nullptr, nullptr);
    }
    BatchSettingsRestore(const BatchSettingsRestore&) = delete;
    BatchSettingsRestore& operator=(const BatchSettingsRestore&) = delete;

private:
    sqlite3* m_handle;
    int m_timeout_ms;
    int m_cache_size;
};

Result<std::uint64_t> write_rows(sqlite3* handle, std::string_view source_id, const ProgramBatch& batch)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, UPSERT_PROGRAM));
    // Rows go in in primary-key order, so the id index grows at its end instead
    // of being split at random places. The sort is stable: of two programmes
    // with the same id the later one is still written last and wins.
    // The ids lie end to end in one text rather than in a string each.
    std::vector<std::size_t> id_ends;
    id_ends.reserve(batch.size());
    std::string id_text;
    for (const auto& program : batch) {
        id_text.append(program.stream_id).append("_").append(program.start);
        id_ends.push_back(id_text.size());
    }
    std::vector<std::string_view> ids;
    ids.reserve(batch.size());
    for (std::size_t i = 0, begin = 0; i < id_ends.size(); begin = id_ends[i++])
        ids.emplace_back(id_text.data() + begin, id_ends[i] - begin);
    std::vector<std::uint32_t> order(batch.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });

    std::uint64_t written = 0;
    for (std::uint32_t index : order) {
        const auto& program = batch[index];
        statement.bind(1, ids[index]);
        statement.bind(2, program.stream_id);
        statement.bind(3, program.title);
        // Bound as the empty text, never NULL, when the guide has none.
        statement.bind(4, program.subtitle ? std::string_view(*program.subtitle) : EMPTY_TEXT);
        statement.bind(5, program.description ? std::string_view(*program.description) : EMPTY_TEXT);
        statement.bind(6, program.start);
        statement.bind(7, program.end);
        statement.bind(8, source_id);
        auto done = statement.run();
        if (done) {
            ++written;
            continue;
        }
        const Error& error = done.error();
        if (error.message.find("UNIQUE constraint failed") != std::string::npos)
            continue;
        if (is_db_busy_error(error))
            return done.release_error();
        log::logger("kemra::epg_streaming")
            ->warn("Failed to insert program for stream {}: {}", program.stream_id, error.message);
    }
    return written;
}

}

Result<std::uint64_t> insert_program_batch(
    const dvr::DvrDatabase& database, std::string_view source_id, const ProgramBatch& batch)
{
    auto connection = KEMRA_TRY(epg_connection(database));
    sqlite3* handle = connection.handle();
    int previous_timeout = current_busy_timeout(handle);
    // A locked database fails the batch at once; the wait happens outside the write lock.
    if (sqlite3_busy_timeout(handle, 0) != SQLITE_OK)
        return Error { db::error_text(handle) };
    BatchSettingsRestore restore(handle, previous_timeout, current_integer_pragma(handle, "PRAGMA cache_size", -2000));
    (void)sqlite3_exec(handle, BATCH_CACHE_SIZE, nullptr, nullptr, nullptr);

    Result<std::uint64_t> outcome = [&]() -> Result<std::uint64_t> {
        KEMRA_TRY(db::exec(handle, "BEGIN IMMEDIATE"));
        auto written = KEMRA_TRY(write_rows(handle, source_id, batch));
        KEMRA_TRY(db::exec(handle, "COMMIT"));
        return written;
    }();
    if (!outcome)
        rollback_if_open(handle);
    return outcome;
}

Result<BatchWrite> insert_program_batch_with_retry(
    const dvr::DvrDatabase& database, std::string_view source_id, const ProgramBatch& batch)
{
    std::uint64_t lock_wait_ms = 0;
    while (true) {
        auto queued = Clock::now();
        Result<std::uint64_t> outcome = Error { "" };
        {
            std::unique_lock lock(epg_write_lock());
            lock_wait_ms += ms_since(queued);
            outcome = insert_program_batch(database, source_id, batch);
        }
        if (outcome)
            return BatchWrite { outcome.value(), lock_wait_ms };
        if (!is_db_busy_error(outcome.error()) || lock_wait_ms >= MAX_LOCK_WAIT_MS)
            return outcome.release_error();
        db::sleep_for(database.retry_policy(), BUSY_PAUSE);
        lock_wait_ms += static_cast<std::uint64_t>(BUSY_PAUSE.count());
    }
}

}
