// The native live syncs on provider-sized input: a 100,000-entry playlist and
// a 50,000-channel Xtream account served from loopback, end to end (download,
// parse, write), and the playlist parse alone in MB/s.
#include "bench/support/bench_support.h"
#include "core/json.h"
#include "core/log.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_xtream_server.h"
#include "sync_provider/m3u_playlist.h"
#include "sync_provider/sync.h"
#include "sync_provider/text_decode.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>

namespace kemra::bench {
namespace {

// The parse benchmark fails unless exactly this many entries come back, and the entries-per-second
// figures are worked out from it, so generator, check and rates have to share the one constant.
constexpr int PLAYLIST_ENTRIES = 100'000;
constexpr int XTREAM_CHANNELS = 50'000;

// CrlfWithMark also puts a UTF-8 byte order mark before the first line; the other two styles
// differ from each other only in the line end.
enum class LineEnd { Lf, CrlfWithMark, BareCr };

// Builds the whole text in memory, three lines for each entry. Entry 301, for example, gets
// channel number 302, group 1 (301 % 300), country 21 (301 % 40) and 5 catch-up days (301 % 8), so
// groups and countries repeat as i grows while ids, names and addresses stay unique.
std::string make_playlist(LineEnd style)
{
    const char* end = style == LineEnd::Lf ? "\n" : style == LineEnd::CrlfWithMark ? "\r\n" : "\r";
    std::string text = style == LineEnd::CrlfWithMark ? "\xEF\xBB\xBF" : "";
    text += fmt::format("#EXTM3U url-tvg=\"http://guide.example/epg.xml.gz\" catchup=\"default\"{}", end);
    for (int i = 0; i < PLAYLIST_ENTRIES; ++i) {
        // Argument {5} is the line end and closes all three lines of an entry, so one text does
        // not mix styles.
        text += fmt::format("#EXTINF:-1 tvg-id=\"channel{0}.example.com\" tvg-name=\"Channel {0} HD\" "
                            "tvg-logo=\"http://logos.example.com/images/channels/{0}.png\" tvg-chno=\"{1}\" "
                            "group-title=\"Group {2} | Country {3}\" catchup-days=\"{4}\",Channel {0} HD{5}"
                            "#EXTVLCOPT:http-user-agent=Mozilla/5.0{5}"
                            "http://provider.example.com:8080/live/username/password/{0}.ts{5}",
            i, i + 1, i % 300, i % 40, i % 8, end);
    }
    return text;
}

std::string make_xtream_categories()
{
    // The ids run from "0" to "299", the same range the streams draw from with i % 300, so each
    // channel's category exists. Change both together.
    Json categories = Json::array();
    for (int i = 0; i < 300; ++i)
        categories.push_back({ { "category_id", std::to_string(i) }, { "category_name", fmt::format("Group {}", i) }, { "parent_id", 0 } });
    return categories.dump();
}

std::string make_xtream_streams()
{
    // Stream ids start at 100000. Channels with an odd i have an archive of 7 days and those with
    // an even i have none, so both cases are in the answer.
    Json streams = Json::array();
    for (int i = 0; i < XTREAM_CHANNELS; ++i) {
        streams.push_back({ { "num", i + 1 }, { "name", fmt::format("Channel {} HD", i) }, { "stream_type", "live" },
            { "stream_id", 100000 + i }, { "stream_icon", fmt::format("http://logos.example.com/images/{}.png", i) },
            { "epg_channel_id", fmt::format("channel{}.example.com", i) }, { "added", "1700000000" },
            { "category_id", std::to_string(i % 300) }, { "custom_sid", "" }, { "tv_archive", i % 2 },
            { "direct_source", "" }, { "tv_archive_duration", i % 2 ? 7 : 0 } });
    }
    return streams.dump();
}

const std::string& playlist(LineEnd style)
{
    // The first call builds all three texts, whichever style was asked for, and they stay in
    // memory until the process ends. References handed out therefore stay valid, and callers that
    // take one before their timed part keep the building out of the measurement.
    static const std::string lf = make_playlist(LineEnd::Lf);
    static const std::string crlf = make_playlist(LineEnd::CrlfWithMark);
    static const std::string cr = make_playlist(LineEnd::BareCr);
    return style == LineEnd::Lf ? lf : style == LineEnd::CrlfWithMark ? crlf : cr;
}

// Peak resident memory since the last reset, in bytes.
std::size_t peak_resident()
{
    // The kernel gives the figure in kB after the label. substr(6) cuts off the six characters of
    // the label, stoul skips the blanks and stops before the unit, and 2048 kB becomes 2,097,152
    // bytes. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// Resident memory at this moment, in bytes, read in the same way as the peak. The sync benchmark
// takes it as the baseline that the peak is compared with.
std::size_t resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

void reset_peak()
{
    // Writing 5 here makes Linux set the peak resident size back to the current one. The temporary
    // stream is flushed and closed at the end of the statement, so the reset has been written
    // before the next line runs. Errors are not reported.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Shared body of the three parse benchmarks. It keeps its own clock, so that copying the playlist
// and checking the result stay out of the time; this is why the registrations ask for manual time.
void parse_benchmark(benchmark::State& state, LineEnd style, const char* name)
{
    const auto& body = playlist(style);
    for (auto _ : state) {
        std::string answer = body; // as downloaded: the sync hands its own buffer over
        // The clock covers decoding as well as parsing, since the text has to be decoded before
        // the parser can take it.
        auto started = std::chrono::steady_clock::now();
        auto text = sync_provider::decode_body(std::move(answer), "audio/x-mpegurl");
        auto parsed = sync_provider::parse_m3u(text.text, "src1");
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        // Makes the compiler treat the entries as used, so the parse cannot be optimised away.
        benchmark::DoNotOptimize(parsed.entries.data());
        // A parse that loses or invents entries ends the benchmark before its time and rate are
        // recorded, so a wrong result cannot show up as a fast one.
        if (parsed.entries.size() != PLAYLIST_ENTRIES) {
            state.SkipWithError("the playlist did not parse whole");
            return;
        }
        state.SetIterationTime(elapsed.count());
        // Bytes per second divided by 1e6 gives MB/s: 30,000,000 bytes in 0.1 s is 300. The size
        // is that of the raw body, mark and line ends included.
        record_rate(name, static_cast<double>(body.size()) / elapsed.count() / 1e6);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}

void BM_ParsePlaylistLf(benchmark::State& state) { parse_benchmark(state, LineEnd::Lf, "parse_lf"); }
void BM_ParsePlaylistCrlfWithMark(benchmark::State& state) { parse_benchmark(state, LineEnd::CrlfWithMark, "parse_crlf"); }
void BM_ParsePlaylistBareCr(benchmark::State& state) { parse_benchmark(state, LineEnd::BareCr, "parse_cr"); }

// Largest memory growth of the playlist sync over its iterations, as a multiple of the playlist
// size. main prints it after the benchmarks have run.
double g_peak_ratio = 0;
// Fastest playlist sync in seconds; 0 means that none has finished yet.
double g_m3u_seconds = 0;

void BM_SyncPlaylistFromLoopback(benchmark::State& state)
{
    fakes::FakeHttpServer server;
    const auto& body = playlist(LineEnd::Lf);
    server.route("/list.m3u", [&](const fakes::FakeRequest&) {
        fakes::FakeResponse response;
        response.headers.emplace_back("Content-Type", "audio/x-mpegurl");
        response.body = body;
        return response;
    });
    ScratchDir scratch;
    for (auto _ : state) {
        // The library is prepared before the clock starts, so its set-up is not part of the sync
        // time.
        auto database = fresh_library(scratch.path());
        // The baseline is read and the peak reset just before the sync, so that earlier peaks,
        // such as those from building the playlists, do not count. A baseline of 300 MB, a peak of
        // 360 MB and a playlist of 30 MB give a ratio of 2.
        auto before = resident();
        reset_peak();
        auto started = std::chrono::steady_clock::now();
        auto result = sync_provider::sync_m3u(*database, { "src1", server.url("/list.m3u"), std::nullopt });
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        // The server's copy of the answer is counted in `before`; what the sync adds is its own.
        auto peak = peak_resident();
        // Both sizes are unsigned, so a peak below the baseline, or one that could not be read and
        // came back as 0, has to become 0 instead of wrapping round to a huge number.
        g_peak_ratio = std::max(g_peak_ratio, static_cast<double>(peak > before ? peak - before : 0) / body.size());
        // The 0 that stands for no run yet must be replaced outright, or the minimum would stay at
        // 0.
        g_m3u_seconds = g_m3u_seconds == 0 ? elapsed.count() : std::min(g_m3u_seconds, elapsed.count());
        state.SetIterationTime(elapsed.count());
        record_rate("m3u_sync", PLAYLIST_ENTRIES / elapsed.count());
    }
    // kIsRate divides the total by the measured time, so the count has to cover all iterations:
    // three of them make 300,000 entries.
    state.counters["entries_per_second"] = benchmark::Counter(PLAYLIST_ENTRIES * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SyncXtreamFromLoopback(benchmark::State& state)
{
    fakes::FakeXtreamAccount account;
    // Both lists are made once, before the loop, so generating the JSON is not timed.
    account.live_categories = make_xtream_categories();
    account.live_streams = make_xtream_streams();
    fakes::FakeXtreamServer server(account);
    ScratchDir scratch;
    for (auto _ : state) {
        auto database = fresh_library(scratch.path());
        auto started = std::chrono::steady_clock::now();
        auto result = sync_provider::sync_xtream(*database, { "src1", server.base_url(), "user", "pass", std::nullopt });
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        state.SetIterationTime(elapsed.count());
        record_rate("xtream_sync", XTREAM_CHANNELS / elapsed.count());
    }
    state.counters["entries_per_second"] = benchmark::Counter(XTREAM_CHANNELS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Manual time makes the library use the seconds given to SetIterationTime, and the fixed iteration
// count stops it from choosing its own number of repeats.
BENCHMARK(BM_ParsePlaylistLf)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePlaylistCrlfWithMark)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePlaylistBareCr)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPlaylistFromLoopback)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncXtreamFromLoopback)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}
}

int main(int argc, char** argv)
{
    using namespace kemra::bench;
    kemra::log::init({ .level = spdlog::level::warn });
    // Takes the library's own flags out of the arguments, so a filter can leave some benchmarks
    // out; the summary below allows for that.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nplaylist: %d entries, %.1f MB\n", PLAYLIST_ENTRIES, playlist(LineEnd::Lf).size() / 1e6);
    std::printf("parse (LF)                 %8.0f MB/s   (target: at least 200)\n", best_rate("parse_lf"));
    std::printf("parse (BOM + CRLF)         %8.0f MB/s\n", best_rate("parse_crlf"));
    std::printf("parse (bare CR)            %8.0f MB/s\n", best_rate("parse_cr"));
    // Still 0 when the playlist sync was filtered out or failed at its first iteration; its two
    // lines are then left out.
    if (g_m3u_seconds > 0) {
        std::printf("M3U sync end to end        %8.0f entries/s, %.2f s   (target: at most 2 s)\n", best_rate("m3u_sync"), g_m3u_seconds);
        std::printf("M3U sync peak memory       %8.2f x the playlist   (target: below 4)\n", g_peak_ratio);
    }
    if (best_rate("xtream_sync") > 0)
        std::printf("Xtream sync end to end     %8.0f entries/s (%d channels)\n", best_rate("xtream_sync"), XTREAM_CHANNELS);
    return 0;
}
