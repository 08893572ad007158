// Channel scans at full size: 200 loopback channels (150 live 1080p streams
// served at their own rate, 20 missing, 10 geoblocked, 10 DRM playlists, 10
// known placeholders) scanned with real FFmpeg at concurrency 1, 8 and 32:
// wall time, channels per second, the most FFmpeg processes at once, open
// descriptors and memory. Then one video probe beside its FFmpeg command run
// alone. KEMRA_BENCH_PROBE_CHANNELS scales the live channel count down for a
// quick look.
#include "fakes/fake_http_server.h"
#include "stream_probe/channel_scan.h"
#include "stream_probe/ffmpeg_probe.h"
#include "stream_probe/http_probe.h"

#include "bench/support/bench_support.h"

#include <fmt/format.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

using namespace kemra;
using namespace kemra::stream_probe;
namespace fs = std::filesystem;

namespace {

// This must match the duration given to FFmpeg for the clip, because the pacing of the served
// pieces is worked out from it.
constexpr double CLIP_SECONDS = 6.0;

// Reads to the end of the stream instead of asking for a size, so it also works for /proc files,
// which report a size of zero. A file that cannot be opened gives an empty string.
std::string file_bytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Copies the null-terminated environ array into owned strings, one NAME=value entry each.
std::vector<std::string> own_environment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Returns the text after the colon with its leading blanks. The result is empty when the field is
// absent or the file cannot be opened, as happens when a process exits between being listed and
// being read.
std::string status_field(const std::string& path, const std::string& field)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with(field + ":"))
            return line.substr(field.size() + 1);
    }
    return {};
}

// strtol skips the leading blanks and stops at the unit, so "   2048 kB" gives 2048; an empty
// field counts as 0.
long kib_of(const std::string& text)
{
    return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
}

// What is seen while a scan runs: sampled every 20 ms.
struct Peaks {
    std::size_t ffmpeg_children { 0 };
    std::size_t descriptors { 0 };
    long children_rss_kib { 0 };
};

// Finds the FFmpeg children by walking /proc and reading each process's status file, then counts
// this process's own open descriptors.
Peaks sample_now()
{
    Peaks now;
    std::string own = std::to_string(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (auto* entry = ::readdir(proc)) {
            std::string name = entry->d_name;
            // Only the numeric entries of /proc are processes; the rest are skipped.
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
                continue;
            auto base = "/proc/" + name + "/status";
            if (status_field(base, "PPid").find(own) == std::string::npos)
                continue;
            if (status_field(base, "Name").find("ffmpeg") == std::string::npos)
                continue;
            ++now.ffmpeg_children;
            // Resident sizes are added up per process, so pages the FFmpeg processes share are
            // counted once for each of them.
            now.children_rss_kib += kib_of(status_field(base, "VmRSS"));
        }
        ::closedir(proc);
    }
    // The listing holds a descriptor of its own while it runs, and that one is part of the count.
    // The /proc handle above is already closed by now.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++now.descriptors;
    }
    return now;
}

// Samples on a background thread from construction until stop(), so its lifetime has to enclose
// the scan being watched.
class Sampler {
public:
    Sampler()
        : m_thread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                auto now = sample_now();
                std::lock_guard lock(m_mutex);
                // Each maximum is kept on its own, so the three peaks may come from different
                // moments.
                m_peaks.ffmpeg_children = std::max(m_peaks.ffmpeg_children, now.ffmpeg_children);
                m_peaks.descriptors = std::max(m_peaks.descriptors, now.descriptors);
                m_peaks.children_rss_kib = std::max(m_peaks.children_rss_kib, now.children_rss_kib);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    // Joins the thread before reading, so the last sample is included. Call it once: joining a
    // thread that has already been joined throws.
    Peaks stop()
    {
        m_thread.request_stop();
        m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_peaks;
    }

private:
    std::mutex m_mutex;
    Peaks m_peaks;
    // Declared last so that the mutex and the peaks exist before the thread starts using them. It
    // is also destroyed first, and a jthread stops and joins on destruction, so the thread never
    // outlives what it writes to.
    std::jthread m_thread;
};

// Cuts the clip into about 60 pieces sent 100 ms apart, so a six-second clip takes about six
// seconds to arrive, as a live stream would.
fakes::FakeResponse paced_clip(const std::string& clip)
{
    fakes::FakeResponse response;
    response.headers = { { "Content-Type", "video/mp2t" } };
    // For a clip of 2,250,000 bytes this is 2,250,000 / 60 + 1 = 37,501 bytes, which makes 60
    // pieces. The added 1 keeps the piece above zero for a clip under 60 bytes, where the loop
    // would otherwise never advance.
    std::size_t piece = clip.size() / static_cast<std::size_t>(CLIP_SECONDS * 10) + 1;
    for (std::size_t at = 0; at < clip.size(); at += piece)
        response.chunks.push_back(clip.substr(at, piece));
    response.chunk_delay = std::chrono::milliseconds(100);
    return response;
}

}

int main()
{
    int live = 150;
    // atoi gives 0 for text that is not a number, so such a value ends up as one live channel. The
    // 50 other channels are not scaled.
    if (const char* scaled = std::getenv("KEMRA_BENCH_PROBE_CHANNELS"))
        live = std::max(1, std::atoi(scaled));

    bench::ScratchDir scratch;
    auto clip_path = scratch.path() / "full_hd.ts";
    // Equal minimum and maximum rates with CBR signalling keep the video's bitrate constant, so
    // byte pieces of equal size stand for roughly equal playing time. A keyframe interval of 25 at
    // 25 frames per second puts a keyframe in every second, so a reader need not wait long for
    // one.
    auto made = bench::run_program({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "testsrc2=size=1920x1080:rate=25:duration=6", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6",
        "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-b:v", "3000k", "-minrate", "3000k", "-maxrate", "3000k",
        "-bufsize", "1500k", "-x264-params", "nal-hrd=cbr", "-c:a", "aac", "-ac", "2", "-f", "mpegts", clip_path.string() });
    if (made.status != 0) {
        fmt::print(stderr, "could not make the clip\n");
        return 1;
    }
    // The route's handler holds its own reference to the clip, so requests share one copy of the
    // bytes in memory until each response cuts its pieces.
    auto clip = std::make_shared<std::string>(file_bytes(clip_path));

    fakes::FakeHttpServer server;
    server.route("/live.ts", [clip](const fakes::FakeRequest&) { return paced_clip(*clip); });
    server.route("/drm.m3u8", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "application/vnd.apple.mpegurl" } },
            "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.widevine.alpha\"\n#EXTINF:2,\nseg.ts\n" };
    });
    std::vector<ProbeChannelInput> channels;
    auto add = [&](const std::string& kind, int count, const std::string& path) {
        // The number in the query gives every channel of a kind its own URL, while the path still
        // picks the same response.
        for (int i = 0; i < count; ++i)
            channels.push_back({ fmt::format("{}-{}", kind, i), "bench", kind, server.url(path + "?n=" + std::to_string(i)), {}, {}, {} });
    };
    add("live", live, "/live.ts");
    add("dead", 20, "/status/404");
    add("blocked", 10, "/status/451");
    add("drm", 10, "/drm.m3u8");
    add("black", 10, "/video/black.ts");

    // Fourteen characters cover the three load averages while each is below ten, as in "0.52 0.58
    // 0.59".
    fmt::print("stream probe scans: {} channels ({} live at 1080p), load average at start: {}\n", channels.size(), live,
        file_bytes("/proc/loadavg").substr(0, 14));
    double single_worker_secs = 0;
    bool targets_met = true;
    // Concurrency 1 has to come first, because its wall time is the base for judging the other
    // two.
    for (std::size_t concurrency : { 1, 8, 32 }) {
        ScanParameters parameters;
        parameters.concurrency = concurrency;
        // One client is made per worker, and a new set for each pass because the scan takes them
        // over by move.
        std::vector<net::HttpClient> clients;
        for (std::size_t i = 0; i < concurrency; ++i)
            clients.push_back(net::HttpClient::create().release_value());
        // A new counter for each pass keeps the peak of one pass out of the next. The runner below
        // shares it, so the peak can be read here once the scan has returned.
        auto processes = std::make_shared<ProbeProcesses>();
        ScanServices services;
        std::atomic<int> finished { 0 };
        services.emit = [&](std::string_view event, const Json&) {
            if (event == "probe:finished")
                ++finished;
        };
        services.ffmpeg = FfmpegRunner { "/usr/bin/ffmpeg", own_environment(), processes };
        // Sampling starts before the clock and stops after the wall time is taken, so starting and
        // joining the thread are not timed.
        Sampler sampler;
        auto start = std::chrono::steady_clock::now();
        run_channel_scan(channels, parameters, std::move(clients), ProbeScanHandle {}, services);
        std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        auto peaks = sampler.stop();
        if (concurrency == 1)
            single_worker_secs = wall.count();
        // If one worker needs 400 s, eight should ideally need 50 s, and the pass is within its
        // target up to 75 s.
        double ideal = single_worker_secs / static_cast<double>(concurrency);
        bool within = concurrency == 1 || wall.count() <= ideal * 1.5;
        bool bounded = processes->peak() <= concurrency;
        targets_met = targets_met && within && bounded;
        // VmHWM is the highest memory use since the process started, so the figure for a later
        // pass also covers the passes before it.
        fmt::print("  concurrency {:>2}: {:7.1f} s, {:6.2f} channels/s, FFmpeg at once {} (seen {}), fds {}, FFmpeg memory {} MiB, "
                   "own peak memory {} MiB{}{}\n",
            concurrency, wall.count(), static_cast<double>(channels.size()) / wall.count(), processes->peak(),
            peaks.ffmpeg_children, peaks.descriptors, peaks.children_rss_kib / 1024,
            kib_of(status_field("/proc/self/status", "VmHWM")) / 1024,
            within ? "" : fmt::format("  [above 1.5x of {:.1f} s]", ideal), bounded ? "" : "  [more FFmpeg than workers]");
    }

    // One probe beside the same FFmpeg command run alone (its output to
    // /dev/null, nothing read); the best of three of each, taken in turn.
    auto runner = FfmpegRunner { "/usr/bin/ffmpeg", own_environment(), std::make_shared<ProbeProcesses>() };
    double best_probe = 1e9, best_alone = 1e9;
    std::string quality = "no quality";
    for (int round = 0; round < 3; ++round) {
        // Each round and each side of the comparison gets its own URL, so no two runs request the
        // same one.
        auto url = server.url(fmt::format("/live.ts?n=single{}", round));
        auto probe_start = std::chrono::steady_clock::now();
        auto probe = ffmpeg_probe_video(runner, url, std::nullopt, Seconds(8), 1.0);
        best_probe = std::min(best_probe, std::chrono::duration<double>(std::chrono::steady_clock::now() - probe_start).count());
        quality = probe.info.quality_label.value_or("no quality");

        platform::ChildOptions alone;
        alone.argv = { "/usr/bin/ffmpeg" };
        // The arguments come from the probe's own builder with the same time limit and last value,
        // which keeps the two runs comparable.
        for (auto& argument : video_probe_arguments(std::string(DEFAULT_PROBE_USER_AGENT), url + "-alone", Seconds(8), 1.0))
            alone.argv.push_back(argument);
        alone.environment = own_environment();
        alone.capture_output = false;
        auto alone_start = std::chrono::steady_clock::now();
        if (auto child = platform::ChildProcess::spawn(alone))
            (void)child.value()->wait_for_exit(std::chrono::seconds(60));
        best_alone = std::min(best_alone, std::chrono::duration<double>(std::chrono::steady_clock::now() - alone_start).count());
    }
    // A probe of 6.3 s beside 6.0 s alone gives 1.05, which meets the 1.1 limit.
    double ratio = best_probe / best_alone;
    targets_met = targets_met && ratio <= 1.1;
    fmt::print("  one probe: {:.2f} s ({}), FFmpeg alone: {:.2f} s, ratio {:.2f}{}\n", best_probe, quality, best_alone, ratio,
        ratio <= 1.1 ? "" : "  [above 1.1x]");
    // A missed target is only reported: the exit status stays 0, and only failing to make the clip
    // returns 1.
    fmt::print("targets {}\n", targets_met ? "met" : "NOT met (see the marks above; the machine's load counts)");
    return 0;
}
