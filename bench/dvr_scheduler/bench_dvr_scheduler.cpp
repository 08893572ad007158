// One scheduler tick against the due query alone, with 10, 1,000 and 10,000
// waiting schedules none of which is due: the tick's other statements (the
// count, the missed-schedule read) must stay within twice the due query.
#include "bench/support/bench_support.h"
#include "core/log.h"
#include "db/connection.h"
#include "dvr/scheduler/scheduler.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace kemra::bench {
namespace {

// Fills a scratch library with schedules that begin a day after a fixed clock, then times a
// scheduler tick and the due query alone on identical set-ups. A trace hook on the library's
// connections feeds a global counter, from which measure() derives statements per iteration. The
// reporter gathers times by benchmark name while runs finish and prints the ratios at the end. The
// clock never moves, so no row falls due however long a run takes.
constexpr std::int64_t NOW = 1'700'000'000;

std::atomic<std::uint64_t> g_statements { 0 };

// SQLite calls this as a statement starts running. Relaxed order is enough, since the counter
// guards no other data.
int count_statement(unsigned, void*, void*, void*)
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// A library with `rows` schedules waiting for tomorrow, on connections that
// count every statement they run.
std::shared_ptr<dvr::DvrDatabase> waiting_library(const ScratchDir& dir, int rows)
{
    auto path = dir.path() / "kemra.db";
    // Creates the library and lets go of it at once, so the file can be reopened with the counting
    // hook in place.
    fresh_library(dir.path()).reset();
    auto settings = dvr::DvrDatabase::standard_pool_settings(path);
    settings.max_size = 2;
    // Replacing the customizer would lose the standard connection set-up, so the old one is kept
    // and run first.
    auto busy = settings.customizer;
    settings.customizer = [busy](sqlite3* handle) -> Result<void> {
        KEMRA_TRY(busy(handle));
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, count_statement, nullptr);
        return {};
    };
    auto database = dvr::DvrDatabase::open_at(path, settings, {}, [] { return NOW; }).release_value();
    // BEGIN, the inserts and COMMIT must share one connection; a single transaction spares up to
    // 10,000 separate commits.
    auto connection = database->get_connection().release_value();
    (void)db::exec(connection.handle(), "BEGIN");
    // Starts are a minute apart from NOW + 86400. Even the first, less its 60 s padding, is 86,340
    // s away.
    for (int i = 0; i < rows; ++i) {
        (void)db::exec(connection.handle(),
            fmt::format("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, "
                        "start_padding_sec, end_padding_sec, status, created_at) VALUES ('src', 'ch{}', 'Channel', 'Show {}', {}, {}, 60, 300, "
                        "'scheduled', {})",
                i, i, NOW + 86400 + i * 60, NOW + 86400 + i * 60 + 1800, NOW - 3600));
    }
    (void)db::exec(connection.handle(), "COMMIT");
    return database;
}

// Does nothing, since no schedule is due and the tick has no recording to start.
class NoRecorder final : public dvr::Recorder {
public:
    dvr::RunEnding record(const dvr::DvrSchedule&) override { return {}; }
    std::vector<std::int64_t> active_schedule_ids() override { return {}; }
    void request_stop(std::int64_t) override { }
    void report(dvr::DvrEvent) override { }
};

// Builds the library and scheduler outside the timed loop, so `work` alone is measured.
template <typename Work>
void measure(benchmark::State& state, Work work)
{
    ScratchDir dir;
    auto database = waiting_library(dir, static_cast<int>(state.range(0)));
    dvr::Scheduler scheduler(database, std::make_shared<NoRecorder>(), { .clock = [] { return NOW; } });
    // The counter is global and already holds the set-up's and earlier runs' statements, hence the
    // difference: 400 more over 100 iterations gives 4.
    auto before = g_statements.load();
    for (auto _ : state) {
        if (!work(*database, scheduler))
            state.SkipWithError("the tick failed");
    }
    state.counters["statements"] = static_cast<double>(g_statements.load() - before) / static_cast<double>(state.iterations());
}

void BM_Tick(benchmark::State& state)
{
    measure(state, [](const dvr::DvrDatabase&, dvr::Scheduler& scheduler) { return scheduler.tick().has_value(); });
}

// Goes through the same set-up as the tick and leaves the scheduler idle, so the two times differ
// by the work alone.
void BM_DueQuery(benchmark::State& state)
{
    measure(state, [](const dvr::DvrDatabase& database, dvr::Scheduler&) {
        return dvr::get_scheduled_recordings(database, NOW, dvr::DUE_WINDOW_SEC, dvr::MISSED_GRACE_SEC).has_value();
    });
}

BENCHMARK(BM_DueQuery)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Prints, for each size, how the tick compares with the due query alone.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The key, such as "BM_Tick/1000", must match what Finalize() builds. Times arrive in the unit
    // set at registration, microseconds, which the printed "us" relies on.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (int rows : { 10, 1000, 10000 }) {
            // A benchmark that was filtered out reads as 0 here; without a due-query time the size
            // is skipped, which also avoids dividing by zero.
            auto tick = m_times[fmt::format("BM_Tick/{}", rows)];
            auto due = m_times[fmt::format("BM_DueQuery/{}", rows)];
            if (due > 0)
                std::printf("%6d waiting: tick %.1f us, due query %.1f us, ratio %.2f%s\n", rows, tick, due, tick / due,
                    rows == 10000 ? " (target: at most 2)" : "");
        }
    }

private:
    std::map<std::string, double> m_times;
};

}
}

int main(int argc, char** argv)
{
    kemra::log::init({ .level = spdlog::level::warn });
    benchmark::Initialize(&argc, argv);
    kemra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
