// Throughput of the bulk writers on a fresh library file, beside the same rows
// imported by the sqlite3 command-line tool (.import of CSV, WAL, synchronous
// NORMAL, one transaction) into the same table.
#include "bench/support/bench_support.h"
#include "core/log.h"
#include "db_bulk_ops/writers.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>

namespace kemra::bench {
namespace {

using db_bulk_ops::BulkChannel;
using db_bulk_ops::BulkProgram;

// Programme rows are spread evenly: 500,000 over 2,500 channels gives the 200 each. Changing one
// of the counts changes how many days the guide covers in make_programs().
constexpr int CHANNELS = 100'000;
constexpr int PROGRAMS = 500'000;
constexpr int CHANNELS_WITH_GUIDE = 2'500; // 200 programmes each

// Builds rows with distinct stream ids. The 400 categories get 250 channels each, and every third
// channel, starting with 0, has an archive. Optional fields not set here stay empty and go out as
// empty CSV fields.
std::vector<BulkChannel> make_channels()
{
    std::vector<BulkChannel> channels;
    channels.reserve(CHANNELS);
    for (int i = 0; i < CHANNELS; ++i) {
        BulkChannel c;
        c.stream_id = fmt::format("src1_{}", i);
        c.source_id = "src1";
        c.category_ids = fmt::format("[\"src1_{}\"]", i % 400);
        c.name = fmt::format("Channel {} HD", i);
        c.channel_num = i + 1;
        c.enabled = 1;
        c.stream_type = "live";
        c.stream_icon = fmt::format("http://logos.example/{}.png", i);
        c.epg_channel_id = fmt::format("channel{}.example", i);
        c.added = "1700000000";
        c.tv_archive = i % 3 == 0 ? 1 : 0;
        c.direct_url = fmt::format("http://tv.example:8080/live/user/pass/{}.ts", i);
        c.live = 1;
        c.provider_order = i;
        c.is_adult = 0;
        c.tv_archive_duration = 7;
        c.xtream_stream_id = fmt::format("{}", i);
        channels.push_back(std::move(c));
    }
    return channels;
}

std::vector<BulkProgram> make_programs()
{
    std::vector<BulkProgram> programs;
    programs.reserve(PROGRAMS);
    for (int i = 0; i < PROGRAMS; ++i) {
        // The channel changes with every row and the slot only after all channels had a turn: i =
        // 5,003 is channel 3, slot 2, so 02:00 on day 1. The last slot, 199, falls on day 9 at
        // 07:00, so the date never runs past the end of the month.
        int channel = i % CHANNELS_WITH_GUIDE;
        int slot = i / CHANNELS_WITH_GUIDE;
        int hour = slot % 24;
        int day = 1 + slot / 24;
        auto start = fmt::format("2030-05-{:02}T{:02}:00:00Z", day, hour);
        auto end = fmt::format("2030-05-{:02}T{:02}:59:00Z", day, hour);
        // The values are given by position and must follow the order of BulkProgram's fields; the
        // nullopt is the subtitle.
        programs.push_back(BulkProgram { fmt::format("src1_{}_{}", channel, slot), fmt::format("src1_{}", channel),
            fmt::format("Programme {} on {}", slot, channel), std::nullopt,
            "A description of about this length, as guides carry for most of their programmes.", start, end, "src1" });
    }
    return programs;
}

// Always quotes a present value and doubles the quotes inside it, so commas and line breaks in a
// title cannot split the row: say "hi" becomes "say ""hi""". A missing value gives a field with
// nothing in it, not even quotes.
std::string csv_field(const std::optional<std::string>& value)
{
    if (!value)
        return "";
    std::string out = "\"";
    for (char c : *value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_field(const std::string& value)
{
    // The explicit optional picks the overload above; passing the plain string would call this
    // function again without end.
    return csv_field(std::optional<std::string>(value));
}

std::string csv_field(const std::optional<std::int32_t>& value)
{
    return value ? fmt::format("{}", *value) : "";
}

// The channels table has 29 columns in the page's order.
std::string channels_csv(const std::vector<BulkChannel>& channels)
{
    std::string csv;
    for (const auto& c : channels) {
        // The import fills columns by position, so the place of each value matters. Two commas in
        // a row leave a column empty. No header line is written, because an import into an
        // existing table takes every line as data.
        csv += fmt::format("{},{},{},{},{},{},{},,{},{},{},{},{},{},{},,{},,,{},{},,{},,,,,,\n", csv_field(c.stream_id),
            csv_field(c.source_id), csv_field(c.category_ids), csv_field(c.name), csv_field(c.channel_num),
            csv_field(c.is_favorite), csv_field(c.enabled), csv_field(c.provider_order), csv_field(c.stream_type),
            csv_field(c.stream_icon), csv_field(c.epg_channel_id), csv_field(c.added), csv_field(c.custom_sid),
            csv_field(c.tv_archive), csv_field(c.tv_archive_duration), csv_field(c.direct_url), csv_field(c.live),
            csv_field(c.is_adult), csv_field(c.xtream_stream_id));
    }
    return csv;
}

std::string programs_csv(const std::vector<BulkProgram>& programs)
{
    std::string csv;
    for (const auto& p : programs) {
        csv += fmt::format("{},{},{},{},{},{},{},{}\n", csv_field(p.id), csv_field(p.stream_id), csv_field(p.title),
            csv_field(p.subtitle), csv_field(p.description), csv_field(p.start), csv_field(p.end), csv_field(p.source_id));
    }
    return csv;
}

// Times one bulk writer. Each iteration gets a fresh library, so the rows never meet those of an
// earlier pass. Only the call to write lies between the two clock readings; creating the file
// stays outside.
template <typename Write>
void writer_benchmark(benchmark::State& state, const std::string& name, std::size_t rows, Write&& write)
{
    ScratchDir scratch;
    for (auto _ : state) {
        auto database = fresh_library(scratch.path());
        auto started = std::chrono::steady_clock::now();
        auto result = write(*database);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        // The benchmarks are registered with UseManualTime, so this is the time the library
        // reports. The same time goes to record_rate under a name that print_ratio looks up at the
        // end.
        state.SetIterationTime(elapsed.count());
        record_rate(name, static_cast<double>(rows) / elapsed.count());
    }
    // As a rate counter this total is divided by the summed manual time: three passes of 100,000
    // rows in 1.5 s give 200,000 rows per second.
    state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

// The same measurement for the command-line tool. Its time covers the whole process, so starting
// it and parsing the CSV count, while writing the CSV file does not.
void cli_benchmark(benchmark::State& state, const std::string& name, std::size_t rows, const std::string& table,
    const std::string& csv)
{
    ScratchDir scratch;
    auto csv_path = scratch.path() / "rows.csv";
    write_file(csv_path, csv);
    for (auto _ : state) {
        auto database = fresh_library(scratch.path());
        auto path = database->path();
        // Closes our own connection so that the tool has the file to itself. The path was copied
        // on the line before, because the database object is gone after this.
        database.reset();
        // The tool runs its arguments in order. BEGIN has to precede the import and COMMIT follow
        // it, or the rows would not share one transaction.
        auto outcome = run_program({ "sqlite3", "-batch", path.string(), "PRAGMA journal_mode=WAL",
            "PRAGMA synchronous=NORMAL", "BEGIN", ".mode csv", ".import " + csv_path.string() + " " + table, "COMMIT" });
        if (outcome.status != 0) {
            state.SkipWithError("the sqlite3 command-line tool is not available or failed");
            return;
        }
        state.SetIterationTime(outcome.elapsed.count());
        record_rate(name, static_cast<double>(rows) / outcome.elapsed.count());
    }
    state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

const std::vector<BulkChannel>& channels()
{
    // Built on first use and kept, so our writer and the tool are given the same rows.
    static const auto rows = make_channels();
    return rows;
}

const std::vector<BulkProgram>& programs()
{
    static const auto rows = make_programs();
    return rows;
}

void BM_BulkUpsertChannels(benchmark::State& state)
{
    channels(); // built before the clock runs
    writer_benchmark(state, "bulk_upsert_channels", CHANNELS,
        [](const dvr::DvrDatabase& database) { return db_bulk_ops::upsert_channels(database, channels()); });
}

void BM_SqliteCliImportChannels(benchmark::State& state)
{
    cli_benchmark(state, "cli_channels", CHANNELS, "channels", channels_csv(channels()));
}

void BM_BulkReplacePrograms(benchmark::State& state)
{
    // Builds the rows now; otherwise the first timed call would include making 500,000 of them.
    // The "src1" passed to replace_programs matches the source_id of every row.
    programs();
    writer_benchmark(state, "bulk_replace_programs", PROGRAMS,
        [](const dvr::DvrDatabase& database) { return db_bulk_ops::replace_programs(database, "src1", programs()); });
}

void BM_SqliteCliImportPrograms(benchmark::State& state)
{
    cli_benchmark(state, "cli_programs", PROGRAMS, "programs", programs_csv(programs()));
}

// Three fixed iterations replace the library's own search for a count, since each pass writes a
// whole library.
BENCHMARK(BM_BulkUpsertChannels)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCliImportChannels)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkReplacePrograms)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCliImportPrograms)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void print_ratio(const char* label, const std::string& writer, const std::string& cli)
{
    double ours = best_rate(writer);
    double theirs = best_rate(cli);
    // Prints nothing unless both sides have a rate, as when a filter on the command line left one
    // out or the tool did not run. The ratio is ours over theirs: 200,000 against 300,000 rows per
    // second is 0.67.
    if (ours <= 0 || theirs <= 0)
        return;
    std::printf("%-24s %10.0f rows/s   sqlite3 .import %10.0f rows/s   ratio %.2f (target: at least 0.67)\n", label,
        ours, theirs, ours / theirs);
}

}
}

int main(int argc, char** argv)
{
    kemra::log::init({ .level = spdlog::level::warn });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    // The rates exist only after the benchmarks ran, and the names must equal those passed to
    // writer_benchmark and cli_benchmark.
    kemra::bench::print_ratio("bulk_upsert_channels", "bulk_upsert_channels", "cli_channels");
    kemra::bench::print_ratio("bulk_replace_programs", "bulk_replace_programs", "cli_programs");
    return 0;
}
