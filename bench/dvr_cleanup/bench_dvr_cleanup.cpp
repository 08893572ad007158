// One storage clean-up run over 5,000 finished recordings with small files,
// against the least any run must do: a stat of every file plus one SELECT of
// their rows. Target: the run takes at most twice as long. Statements are
// counted on every pooled connection. Runs: steady state (nothing to delete,
// sizes current), first run with every size unknown, and an age-out of all.
#include "bench/support/bench_support.h"
#include "core/log.h"
#include "db/connection.h"
#include "db/statement.h"
#include "dvr/cleanup/cleanup_manager.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

using namespace kemra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RECORDINGS = 5'000;
constexpr int ROUNDS = 5;
// A fixed clock for both the rows and the database, so the age of each recording is the same
// whenever the benchmark runs.
constexpr std::int64_t NOW = 1'700'000'000;
constexpr std::int64_t DAY = 86'400;

// Atomic because the pool's connections may be used from different threads.
std::atomic<long> g_statements { 0 };

int count_statement(unsigned, void*, void*, void*)
{
    ++g_statements;
    return 0;
}

// Opens the library with a trace hook on every connection the pool makes. fresh_library first
// creates the file, and its own handle is dropped at once; the database returned here is a second
// opening of the same path.
std::shared_ptr<dvr::DvrDatabase> counted_library(const fs::path& folder)
{
    (void)bench::fresh_library(folder);
    auto path = folder / "kemra.db";
    auto settings = dvr::DvrDatabase::standard_pool_settings(path);
    // The capture takes a copy of the standard customizer before the assignment replaces it, so
    // the new one wraps the old and does not call itself. Tracing is set after the standard setup,
    // which keeps the statements of that setup out of the count.
    settings.customizer = [standard = settings.customizer](sqlite3* handle) -> Result<void> {
        KEMRA_TRY(standard(handle));
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, count_statement, nullptr);
        return {};
    };
    auto database = dvr::DvrDatabase::open_at(path, std::move(settings), {}, [] { return NOW; });
    if (!database)
        throw std::runtime_error(database.error().message);
    return database.release_value();
}

// Opens a connection of its own outside the pool, so the statements that prepare the data are not
// counted. The error quotes only the first 80 characters, because fill() passes thousands of
// inserts in one string.
void exec(const fs::path& db_path, const std::string& sql)
{
    auto connection = db::Connection::open(db_path, SQLITE_OPEN_READWRITE);
    if (!connection || !db::exec(connection.value().handle(), sql))
        throw std::runtime_error("cannot run: " + sql.substr(0, 80));
}

// Rows and files of RECORDINGS recordings that ended 1 to 10 days ago.
void fill(const fs::path& db_path, const fs::path& folder, bool sizes_known)
{
    fs::create_directories(folder);
    std::string sql = "BEGIN;";
    for (int i = 0; i < RECORDINGS; ++i) {
        auto name = fmt::format("rec_{:05}.ts", i);
        // Sizes run from 512 to 1,023 bytes, so no file is empty and a known size can be checked
        // against the real one.
        std::string body(512 + static_cast<std::size_t>(i % 512), 'x');
        bench::write_file(folder / name, body);
        // The end lies 1 to 9 days before NOW: i = 0 gives one day, i = 8 nine. All are inside the
        // 30 days kept at first, so age deletes nothing until the last step. Every seventh row is
        // partial, the rest completed.
        sql += fmt::format("INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, size_bytes, scheduled_start, "
                           "scheduled_end, actual_end, status, created_at) VALUES ('{}', '{}', 'One', 'Show {}', {}, 1, 2, {}, '{}', {});",
            (folder / name).string(), name, i, sizes_known ? std::to_string(body.size()) : "NULL", NOW - DAY - (i % 9) * DAY,
            i % 7 == 0 ? "partial" : "completed", NOW - 2 * DAY);
    }
    // One transaction for all rows, so the file is committed once and not 5,000 times.
    exec(db_path, sql + "COMMIT;");
}

// The floor: one SELECT of the rows, then a stat of each file.
double plain_walk(const fs::path& db_path)
{
    auto start = Clock::now();
    auto connection = db::Connection::open(db_path, SQLITE_OPEN_READONLY).release_value();
    auto statement = db::Statement::prepare(connection.handle(),
        "SELECT * FROM dvr_recordings WHERE status IN ('completed', 'partial') ORDER BY actual_end DESC").release_value();
    std::vector<std::string> paths;
    // Column 2 of the SELECT * is taken as the file path, so this depends on the column order of
    // the table. Other text would make each stat fail, and the check for a zero total below would
    // throw.
    while (statement.step().value())
        paths.push_back(statement.column_text(2));
    long total = 0;
    for (const auto& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            total += info.st_size;
    }
    if (total == 0)
        throw std::runtime_error("the walk found no files");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timed {
    double seconds = 0;
    long statements = 0;
};

Timed one_run(const dvr::CleanupManager& manager)
{
    // Cleared right before the run, so the count covers this run alone.
    g_statements = 0;
    auto start = Clock::now();
    auto run = manager.run_storage_cleanup();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!run)
        throw std::runtime_error("clean-up failed: " + run.error().message);
    return { seconds, g_statements.load() };
}

}

int main()
{
    log::logger("kemra::dvr")->set_level(spdlog::level::warn);
    bench::ScratchDir scratch;
    auto folder = scratch.path() / "rec";
    auto database = counted_library(scratch.path());
    auto db_path = scratch.path() / "kemra.db";
    // The disk figures are constant, so the free space of the machine cannot change what the
    // clean-up decides.
    dvr::CleanupManager manager { database, folder, [](const fs::path&) { return dvr::make_disk_info(1'000'000'000'000, 500'000'000'000); } };
    exec(db_path, "INSERT INTO dvr_settings (key, value) VALUES ('auto_cleanup_enabled', 'true'), ('keep_recordings_days', '30');");

    fill(db_path, folder, false);
    // Has to run before the rounds: it meets rows whose size is NULL, while the steady runs are
    // meant to find the sizes already filled in.
    auto first = one_run(manager);
    fmt::print("first run, {} sizes unknown: {:.3f} s, {} statements\n", RECORDINGS, first.seconds, first.statements);

    double best_run = 1e9, best_walk = 1e9;
    long statements = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Walk and run take turns, so both meet a similar state of the file cache. The best of
        // each is kept, while the statement count is that of the last round.
        best_walk = std::min(best_walk, plain_walk(db_path));
        auto timed = one_run(manager);
        best_run = std::min(best_run, timed.seconds);
        statements = timed.statements;
    }
    double ratio = best_run / best_walk;
    fmt::print("steady run over {} recordings: {:.3f} s, {} statements; stat walk + one SELECT: {:.3f} s; ratio {:.2f} (target <= 2.00) {}\n",
        RECORDINGS, best_run, statements, best_walk, ratio, ratio <= 2.0 ? "OK" : "OVER");

    // With 0 days to keep, every recording is too old, as the newest ended a full day before NOW.
    // This comes last because it removes the data the other runs need.
    exec(db_path, "UPDATE dvr_settings SET value = '0' WHERE key = 'keep_recordings_days';");
    auto age_out = one_run(manager);
    fmt::print("age-out of all {}: {:.3f} s, {} statements\n", RECORDINGS, age_out.seconds, age_out.statements);
    return 0;
}
