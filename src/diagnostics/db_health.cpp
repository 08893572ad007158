/*
 * Reports the sizes of the database and its WAL file and whether the database can be opened and
 * read within a time limit. The blocking SQLite work runs on a detached thread, while check waits
 * on the Run that the thread fills in. The Gate holds the Run in progress, so overlapping checks
 * share one thread. Both are held by shared_ptr, which lets the thread outlast a check that gave
 * up and even the probe object.
 */
#include "diagnostics/db_health.h"

#include <sqlite3.h>

#include <condition_variable>
#include <system_error>
#include <thread>

namespace kemra::diagnostics {

namespace {

// Zero stands for an empty file as well as a missing or unreadable one; check tells a missing
// database apart itself.
std::uint64_t size_of(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Opens without creating, waits at most 2 s for a lock, and runs a query that
// must read the file: a bare SELECT 1 answers even for a file that is not a
// database, or one locked against readers.
std::optional<std::string> probe(const std::filesystem::path& path)
{
    sqlite3* handle = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    // Covers each return below. SQLite can hand back a handle even when opening fails, and closing
    // a null one does nothing.
    struct Closer {
        sqlite3* handle;
        ~Closer() { sqlite3_close_v2(handle); }
    } closer { handle };
    if (status != SQLITE_OK)
        return std::string("Failed to open database: ") + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status));
    if (sqlite3_busy_timeout(handle, 2000) != SQLITE_OK)
        return std::string(sqlite3_errmsg(handle));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM sqlite_master", -1, &statement, nullptr) != SQLITE_OK)
        return std::string(sqlite3_errmsg(handle));
    status = sqlite3_step(statement);
    // Empty means success. The message is copied before the finalize, since later calls on the
    // handle may overwrite it.
    std::optional<std::string> outcome;
    if (status == SQLITE_ROW)
        (void)sqlite3_column_int(statement, 0);
    else
        outcome = std::string(sqlite3_errmsg(handle));
    sqlite3_finalize(statement);
    return outcome;
}

}

void to_json(Json& json, const DbHealthReport& report)
{
    json = Json { { "db_size", report.db_size }, { "wal_size", report.wal_size }, { "opens_ok", report.opens_ok },
        { "error", report.error ? Json(*report.error) : Json(nullptr) } };
}

// The outcome of one probe. The mutex guards done and error, and error means something only once
// done is true.
struct DbHealthProbe::Run {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<std::string> error;
};

// running is null while no probe is active; started counts threads launched, not checks made.
struct DbHealthProbe::Gate {
    std::mutex mutex;
    std::shared_ptr<Run> running;
    std::uint64_t started = 0;
};

DbHealthProbe::DbHealthProbe()
    : m_gate(std::make_shared<Gate>())
{
}

DbHealthReport DbHealthProbe::check(const std::filesystem::path& data_folder, std::chrono::milliseconds limit)
{
    DbHealthReport report;
    if (data_folder.empty())
        return report;
    auto database = data_folder / "kemra.db";
    report.db_size = size_of(database);
    report.wal_size = size_of(data_folder / "kemra.db-wal");
    std::error_code ignored;
    // An existing zero-byte file is not treated as missing and goes on to the probe.
    if (report.db_size == 0 && !std::filesystem::exists(database, ignored)) {
        report.wal_size = 0; // a missing database is healthy: the page creates it
        return report;
    }

    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(m_gate->mutex);
        if (!m_gate->running) {
            m_gate->running = std::make_shared<Run>();
            ++m_gate->started;
            // The thread captures copies and not `this`, because nothing joins it.
            std::thread([gate = m_gate, run = m_gate->running, database] {
                auto error = probe(database);
                {
                    // Leave the gate first, so a later check starts a fresh probe.
                    std::lock_guard lock(gate->mutex);
                    if (gate->running == run)
                        gate->running.reset();
                }
                {
                    std::lock_guard lock(run->mutex);
                    run->error = std::move(error);
                    run->done = true;
                }
                run->finished.notify_all();
            }).detach();
        }
        // Copied under the gate's lock, because the thread may clear running as soon as the lock
        // is free.
        run = m_gate->running;
    }

    std::unique_lock lock(run->mutex);
    // The predicate handles a result that came before the wait began, and spurious wakeups. The
    // limit counts from this caller's own wait: with 500 ms and a probe taking 2 s, a check at 0 s
    // gives up at 0.5 s, and one at 1.8 s joins the same probe and gets its answer.
    if (!run->finished.wait_for(lock, limit, [&] { return run->done; })) {
        report.opens_ok = false;
        report.error = PROBE_TIMED_OUT;
        return report;
    }
    report.opens_ok = !run->error.has_value();
    report.error = run->error;
    return report;
}

std::uint64_t DbHealthProbe::probes_started() const
{
    std::lock_guard lock(m_gate->mutex);
    return m_gate->started;
}

}
