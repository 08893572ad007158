// The native movie and series syncs on a generated account of 50,000 movies
// and 10,000 series served from loopback: each phase on its own (download,
// decode, row building, write), end to end through the sync, and the raw
// writers on the same rows into an empty library for comparison. The fake
// server runs in a child process, so its copies of the answers do not count
// in the sync's memory.
#include "bench/support/bench_support.h"
#include "core/json.h"
#include "core/log.h"
#include "db_bulk_ops/writers.h"
#include "fakes/fake_xtream_server.h"
#include "net/http_client.h"
#include "sync_provider/provider_http.h"
#include "sync_provider/vod_rows.h"
#include "sync_provider/vod_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kemra::bench {
namespace {

// measure compares the number of built rows with these counts, and its rates are worked out from
// them, so the generators must produce exactly this many titles.
constexpr int MOVIES = 50'000;
constexpr int SERIES = 10'000;
// Each phase keeps its best figure out of this many runs, so the figures printed together may come
// from different runs.
constexpr int RUNS = 3;

using Clock = std::chrono::steady_clock;

// The folder has to exist before the library is made in it. measure passes a new name for each run
// and purpose, which keeps the raw writer's rows out of the library the sync fills.
std::shared_ptr<dvr::DvrDatabase> empty_library(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    return fresh_library(folder);
}

// Fractions of a millisecond are kept, so short phases do not round to 0. The clock is steady and
// unaffected by changes to the system time.
double ms_since(Clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Ids run from "0" to count - 1. The count has to match the modulus in the title generators, 200
// for movies and 50 for series, or some titles would name a category that is not in the list.
std::string make_categories(int count)
{
    Json categories = Json::array();
    for (int i = 0; i < count; ++i)
        categories.push_back({ { "category_id", std::to_string(i) }, { "category_name", fmt::format("Genre {}", i) }, { "parent_id", 0 } });
    return categories.dump();
}

// Titles as a typical panel lists them: ids as numbers, most values as texts.
std::string make_movies()
{
    // Movie 27, for example, is "Movie Title Number 27 (2002)" with year "2002", since 27 % 25 is
    // 2 and is padded to two digits, and it is an mp4 because 27 divides by 3. Name and year take
    // the same remainder, so they agree.
    Json list = Json::array();
    for (int i = 0; i < MOVIES; ++i) {
        list.push_back({ { "num", i + 1 }, { "name", fmt::format("Movie Title Number {} (20{:02})", i, i % 25) },
            { "title", fmt::format("Movie Title Number {}", i) }, { "year", std::to_string(2000 + i % 25) },
            { "stream_type", "movie" }, { "stream_id", 500000 + i },
            { "stream_icon", fmt::format("https://image.tmdb.org/t/p/w600_and_h900_bestv2/poster{}.jpg", i) },
            { "rating", "7.2" }, { "rating_5based", 3.6 }, { "added", std::to_string(1700000000 + i) },
            { "is_adult", 0 }, { "category_id", std::to_string(i % 200) }, { "category_ids", Json::array({ i % 200 }) },
            { "container_extension", i % 3 ? "mkv" : "mp4" }, { "custom_sid", nullptr }, { "direct_source", "" },
            { "plot", "A short plot line that says what the film is about." }, { "cast", "Actor One, Actor Two" },
            { "director", "Some Director" }, { "genre", "Drama / Thriller" }, { "releasedate", "2012-05-01" } });
    }
    return list.dump();
}

std::string make_series()
{
    // Series ids start at 900000, clear of the movies' ids, which run from 500000 to 549999. The
    // category comes from i % 50, once as text and once as a number in a list.
    Json list = Json::array();
    for (int i = 0; i < SERIES; ++i) {
        list.push_back({ { "num", i + 1 }, { "name", fmt::format("Series Title {}", i) }, { "title", fmt::format("Series Title {}", i) },
            { "year", "2019" }, { "stream_type", "series" }, { "series_id", 900000 + i },
            { "cover", fmt::format("http://img.example/covers/{}.jpg", i) }, { "plot", "What happens in the series." },
            { "cast", "Actor One" }, { "director", "Director" }, { "genre", "Drama" }, { "releaseDate", "2019-05-01" },
            { "last_modified", std::to_string(1700000000 + i) }, { "rating", "8" }, { "rating_5based", "4" },
            { "backdrop_path", Json::array({ "http://img.example/b.jpg" }) }, { "youtube_trailer", "" },
            { "episode_run_time", "45" }, { "category_id", std::to_string(i % 50) }, { "category_ids", Json::array({ i % 50 }) } });
    }
    return list.dump();
}

// Reads one figure of the process status in bytes, or 0 when no line starts with the field. The
// field must include its colon, because exactly its length is cut off before the number is read.
// The kernel counts in kB, hence the factor of 1024.
std::size_t status_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stoul(line.substr(std::string_view(field).size())) * 1024;
    }
    return 0;
}

void reset_peak()
{
    // Sets the kernel's peak resident size back to the current one, so the next peak read covers
    // only what happened since.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Best figures over all runs. Times start very high and are lowered with min, rates start at 0 and
// are raised with max, and memory growth keeps its largest value, which is the worst case.
struct Figures {
    double download_ms = 1e18, decode_ms = 1e18, rows_ms = 1e18, write_ms = 1e18;
    double end_to_end_rows_per_s = 0;
    double raw_rows_per_s = 0;
    double peak_growth = 0; // x the content body
    std::size_t body_bytes = 0;
};

// Runs one kind of title through the single phases and then through the whole sync, RUNS times.
// The callables supply what differs between movies and series. Row has to be named by the caller
// because no parameter type mentions it, so it cannot be deduced.
template <typename Record, typename Row, typename Decode, typename Build, typename Write, typename Sync>
Figures measure(const std::string& base_url, const char* action, std::size_t count, Decode decode, Build build,
    Write write, Sync sync)
{
    Figures figures;
    ScratchDir scratch;
    auto client = net::HttpClient::create().release_value();
    auto url = sync_provider::xtream_api_url(base_url, "user", "pass", action);
    for (int run = 0; run < RUNS; ++run) {
        // The phases one by one, on the same answer.
        auto started = Clock::now();
        net::HttpRequest request;
        request.url = url;
        // The limit comes from the provider options' default, so the large answer is not held to
        // whatever a plain request would allow.
        request.max_body_bytes = sync_provider::ProviderHttpOptions {}.max_body_bytes;
        auto answer = client.perform(request).release_value();
        figures.download_ms = std::min(figures.download_ms, ms_since(started));
        // Taken before decoding, because the decoder gets the body by non-const reference and may
        // change it.
        figures.body_bytes = answer.body.size();

        sync_provider::XtreamReader reader;
        started = Clock::now();
        auto records = decode(reader, answer.body).release_value();
        figures.decode_ms = std::min(figures.decode_ms, ms_since(started));

        std::string now = "2026-01-01T00:00:00+00:00";
        // Nothing is stored yet, which matches the empty libraries used below. The context holds a
        // pointer to this map, so the map has to live until the last row is built.
        std::unordered_map<std::string, std::string> stored;
        sync_provider::VodRowContext context { "src1", base_url, "user", "pass", &stored, now };
        started = Clock::now();
        std::vector<Row> rows;
        rows.reserve(records.size());
        for (const auto& record : records) {
            // A record can yield no row and is then skipped here; the count check below catches
            // it.
            if (auto row = build(record, context))
                rows.push_back(std::move(*row));
        }
        figures.rows_ms = std::min(figures.rows_ms, ms_since(started));
        // The rates divide by count and not by the number of rows, so a skipped title would make
        // them look better than they are.
        if (rows.size() != count)
            throw std::runtime_error("not every title gave a row");

        auto raw_database = empty_library(scratch.path() / fmt::format("raw{}", run));
        // The clock starts after the library has been created, so write_ms is the writer's work
        // alone.
        started = Clock::now();
        write(*raw_database, rows).release_value();
        double write_ms = ms_since(started);
        figures.write_ms = std::min(figures.write_ms, write_ms);
        // Milliseconds become seconds first: 50,000 rows in 500 ms are 100,000 rows per second.
        figures.raw_rows_per_s = std::max(figures.raw_rows_per_s, count / (write_ms / 1000));

        // End to end, into an empty library.
        records = {};
        // The rows of the single phases are destroyed before the memory baseline is read, so the
        // sync is not measured with them still alive.
        rows = {};
        answer = {};
        auto database = empty_library(scratch.path() / fmt::format("sync{}", run));
        // The order matters: baseline, then peak reset, then sync. The library is already open by
        // then and belongs to the baseline.
        auto before = status_bytes("VmRSS:");
        reset_peak();
        started = Clock::now();
        auto result = sync(*database, sync_provider::XtreamSyncRequest { "src1", base_url, "user", "pass", std::nullopt });
        double total_ms = ms_since(started);
        if (!result)
            throw std::runtime_error(result.error().message);
        auto peak = status_bytes("VmHWM:");
        // The sizes are unsigned, so a peak below the baseline counts as no growth instead of
        // wrapping round. Growth of 100 MB on a 40 MB answer gives 2.5.
        figures.peak_growth = std::max(figures.peak_growth, static_cast<double>(peak > before ? peak - before : 0) / figures.body_bytes);
        figures.end_to_end_rows_per_s = std::max(figures.end_to_end_rows_per_s, count / (total_ms / 1000));
    }
    return figures;
}

// The ratio compares the whole sync, download and decoding included, with the bare writer: 80,000
// against 100,000 rows per second prints 0.80.
void print(const char* what, std::size_t count, const Figures& f)
{
    std::printf("%s: %zu titles, %.1f MB answer\n", what, count, f.body_bytes / 1e6);
    std::printf("  download %8.1f ms   decode %8.1f ms   rows %8.1f ms   write %8.1f ms\n", f.download_ms, f.decode_ms,
        f.rows_ms, f.write_ms);
    std::printf("  end to end      %9.0f rows/s\n", f.end_to_end_rows_per_s);
    std::printf("  raw writer      %9.0f rows/s\n", f.raw_rows_per_s);
    std::printf("  ratio           %9.2f x the raw writer   (target: at least 0.7)\n", f.end_to_end_rows_per_s / f.raw_rows_per_s);
    std::printf("  peak memory     %9.2f x the answer's growth   (target: below 3)\n", f.peak_growth);
}

}
}

int main()
{
    using namespace kemra;
    using namespace kemra::bench;
    log::init({ .level = spdlog::level::warn });
    // The answers are generated before the fork, so the child inherits them and nothing has to be
    // sent over.
    fakes::FakeXtreamAccount account;
    account.vod_categories = make_categories(200);
    account.vod_streams = make_movies();
    account.series_categories = make_categories(50);
    account.series = make_series();
    // The server lives in a child until the parent closes the pipe's other end.
    int port_pipe[2];
    // The first pipe brings the child's port number to the parent. This one carries no bytes:
    // closing its write end is the signal to stop, and it must come before waitpid, or parent and
    // child would wait for each other.
    int stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0)
        return 1;
    pid_t child = ::fork();
    // The child first closes its own copy of the write end. While that copy stayed open, its read
    // would not see the end of the pipe even after the parent had closed the other one.
    if (child == 0) {
        ::close(stop_pipe[1]);
        {
            // The inner block destroys the server before _exit, which runs no destructors and does
            // not flush the output buffers copied from the parent.
            fakes::FakeXtreamServer server(account);
            std::uint16_t port = server.http().port();
            (void)!::write(port_pipe[1], &port, sizeof port);
            char byte;
            // Blocks until the parent's write end is closed, which also happens when the parent
            // dies, so the child does not outlive it for long.
            while (::read(stop_pipe[0], &byte, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(stop_pipe[0]);
    std::uint16_t port = 0;
    // The read waits until the child has its server up and has written the port, so no request
    // goes out too early. A failed fork is tested first and skips the read.
    if (child < 0 || ::read(port_pipe[0], &port, sizeof port) != sizeof port)
        return 1;
    // The parent drops its copy of the answers once the child has its own, so they are not held
    // while the sync's memory is measured.
    account = {};
    auto base_url = fmt::format("http://127.0.0.1:{}", port);

    // The action given here must fetch the same list that the decoder lambda reads, since measure
    // downloads the one and hands its body to the other.
    auto movies = measure<sync_provider::XtreamVodStream, db_bulk_ops::BulkMovie>(
        base_url, "get_vod_streams", MOVIES, [](sync_provider::XtreamReader& r, std::string& body) { return r.vod_streams(body); },
        [](const sync_provider::XtreamVodStream& record, const sync_provider::VodRowContext& context) {
            return sync_provider::movie_row(record, context);
        },
        [](const dvr::DvrDatabase& db, const std::vector<db_bulk_ops::BulkMovie>& rows) { return db_bulk_ops::upsert_movies(db, rows); },
        [](const dvr::DvrDatabase& db, const sync_provider::XtreamSyncRequest& request) {
            return sync_provider::sync_xtream_vod_movies(db, request);
        });
    // The same steps for series, with their own record type, row builder, writer and sync, after
    // the movies are done, so the two do not compete for the server.
    auto series = measure<sync_provider::XtreamSeriesStream, db_bulk_ops::BulkSeries>(
        base_url, "get_series", SERIES, [](sync_provider::XtreamReader& r, std::string& body) { return r.series_streams(body); },
        [](const sync_provider::XtreamSeriesStream& record, const sync_provider::VodRowContext& context) {
            return sync_provider::series_row(record, context);
        },
        [](const dvr::DvrDatabase& db, const std::vector<db_bulk_ops::BulkSeries>& rows) { return db_bulk_ops::upsert_series(db, rows); },
        [](const dvr::DvrDatabase& db, const sync_provider::XtreamSyncRequest& request) {
            return sync_provider::sync_xtream_vod_series(db, request);
        });
    ::close(stop_pipe[1]);
    ::waitpid(child, nullptr, 0);
    // Printed after the child has been waited for, so no server process is left behind when the
    // figures appear.
    print("sync_xtream_vod_movies", MOVIES, movies);
    print("sync_xtream_vod_series", SERIES, series);
    return 0;
}
