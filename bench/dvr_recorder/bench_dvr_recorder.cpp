// Recording throughput: 1, 4 and 8 recordings at once of an 8 Mbit/s
// transport stream (noisy video, so the payload is not padding) served over
// loopback by a process of its own, for 60 s each (KEMRA_BENCH_DVR_SECONDS to
// change). Prints bytes served and written, the recorder's own CPU against
// its FFmpeg children's, resident memory growth, and the time to the first
// written byte against a plain FFmpeg command line reading the same stream.
#include "bench/support/bench_support.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recordings.h"
#include "dvr/schedules.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

// Forks a loopback HTTP server that sends a generated transport stream at a steady pace, then lets
// the recording manager record it in rounds of 1, 4 and 8 and compares counters read before and
// after each round. The clip is read into memory before the fork, because the child serves from
// its inherited copy, and the served count comes back through a shared mapping. A last part times
// the first written byte for the manager and for a bare FFmpeg in turn, taking the median of three
// tries each.
extern char** environ;

using namespace kemra;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// 8,000,000 bits / 8 = 1,000,000 bytes; serve() derives its slice size from this.
constexpr std::uint64_t BYTES_PER_SECOND = 1'000'000; // 8 Mbit/s

// Events are dropped with success, and a settings lookup succeeds with an empty optional, so the
// manager sees an unset value rather than an error.
class QuietShell final : public dvr::RecorderShell {
public:
    Result<void> emit(std::string_view, const Json&) override { return {}; }
    Result<std::optional<Json>> settings_store_value(const std::string&) override { return std::optional<Json>(); }
};

// User plus system time. With RUSAGE_CHILDREN the kernel counts a child once it has ended and been
// waited for, so the stream server, still running, never shows up in the FFmpeg figure.
double cpu_seconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident size now, not the peak; 0 if the line is absent. The 6 skips "VmRSS:", and strtol
// passes over the blanks and stops at the unit.
long rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// Serves `media` in a loop to every connection at 8 Mbit/s; runs in a forked
// process until killed, counting the bytes it sent in shared memory.
[[noreturn]] void serve(int listener, const std::string& media, std::atomic<std::uint64_t>* served)
{
    while (true) {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        // A thread per connection gives each recording its own full-rate stream. Capturing media
        // by reference holds because serve() never returns, so the string lives until the process
        // is killed.
        std::thread([connection, &media, served] {
            bench::read_request_head(connection);
            // No Content-Length, as the body has no end: the stream stops when either side closes.
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n";
            ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
            // 1,000,000 / 20 = 50,000 bytes, sent once per 50 ms step below.
            constexpr std::size_t SLICE = BYTES_PER_SECOND / 20;
            std::size_t at = 0;
            auto next = Clock::now();
            while (true) {
                std::size_t sent = 0;
                while (sent < SLICE) {
                    // Stops a send at the end of the clip so the modulo below can wrap to 0. With
                    // 20,000 bytes left, a 50,000 byte slice goes out as 20,000 from the tail and
                    // 30,000 from the start.
                    auto piece = std::min(SLICE - sent, media.size() - at);
                    auto wrote = ::send(connection, media.data() + at, piece, MSG_NOSIGNAL);
                    // The usual end of a recording: the client has closed, and MSG_NOSIGNAL turns
                    // that into a failed send instead of a signal.
                    if (wrote <= 0) {
                        ::close(connection);
                        return;
                    }
                    sent += static_cast<std::size_t>(wrote);
                    at = (at + static_cast<std::size_t>(wrote)) % media.size();
                    // Counts what the socket accepted, which can run ahead of what the recorder
                    // has read.
                    served->fetch_add(static_cast<std::uint64_t>(wrote));
                }
                // The deadline advances from the previous deadline, not from now, so time spent
                // sending is taken off the sleep: a slice that took 10 ms is followed by 40 ms of
                // waiting, and the average rate holds.
                next += 50ms;
                std::this_thread::sleep_until(next);
            }
        }).detach();
    }
}

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Uses the overload that reports through error_code, because the poll below asks before the file
// exists and must not throw.
std::uintmax_t size_or_zero(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Seconds until `path` holds a byte, or -1 after 30 s.
double first_byte_after(const std::filesystem::path& path, Clock::time_point started)
{
    while (Clock::now() - started < 30s) {
        if (size_or_zero(path) > 0)
            return std::chrono::duration<double>(Clock::now() - started).count();
        // The poll step bounds the precision: a result can be about 5 ms late, for both sides of
        // the comparison alike.
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

// Inserts a schedule and reads it back, so the caller gets the stored row with its id. Both
// results are unwrapped unchecked, so the insert has to succeed.
dvr::DvrSchedule add(const dvr::DvrDatabase& db, const std::string& url, int index, std::int64_t seconds)
{
    dvr::ScheduleRequest request;
    request.source_id = "bench";
    request.channel_id = fmt::format("bench_{}", index);
    request.channel_name = fmt::format("Bench {}", index);
    request.program_title = "Throughput";
    request.scheduled_start = db.now();
    // Zero seconds stores an end of 0; the first-byte rounds use this and stop the recording
    // themselves.
    request.scheduled_end = seconds == 0 ? 0 : db.now() + seconds;
    request.start_padding_sec = 60; // FFmpeg's own limit lies beyond the end time
    request.stream_url = url;
    auto id = dvr::add_schedule(db, request);
    return *dvr::get_schedule(db, id.value()).value();
}

// Sorts its own copy and takes the upper middle: { 0.9, 0.2, 0.4 } gives 0.4. A timeout of -1
// sorts to the front, so a single one in three still leaves a real time as the median.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    // Values under 5, and text that atoi reads as 0, are raised to 5 seconds.
    int seconds = 60;
    if (const char* value = std::getenv("KEMRA_BENCH_DVR_SECONDS"))
        seconds = std::max(5, std::atoi(value));
    bench::ScratchDir scratch;
    auto media_path = scratch.path() / "source.ts";
    // Ten seconds at 8 Mbit/s make a clip of about 10 MB, which the server repeats. Video and
    // audio take 7.4 + 0.192 Mbit/s, leaving the rest of the mux rate for transport overhead.
    auto made = bench::run_program({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
        "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "10", "-vf",
        "noise=alls=80:allf=t+u", "-c:v", "mpeg2video",
        "-b:v", "7400k", "-maxrate", "7400k", "-bufsize", "2M", "-c:a", "mp2", "-b:a", "192k", "-muxrate", "8M", "-f",
        "mpegts", "-y", media_path.string() });
    auto media = read_all(media_path);
    if (made.status != 0 || media.empty()) {
        fmt::print("dvr_recorder: could not make the 8 Mbit/s test stream\n");
        return 1;
    }

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one; getsockname() then fills it in for the
    // URL.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0)
        return 1;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // An ordinary variable would be copied by fork(); the shared mapping lets the parent read what
    // the child counts.
    auto* served = static_cast<std::atomic<std::uint64_t>*>(
        ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (served) std::atomic<std::uint64_t>(0);
    // Forked before the library and the manager are created, so the child inherits neither their
    // connections nor their threads. The parent's copy of the listener can be closed, as the child
    // has its own.
    pid_t server = ::fork();
    if (server == 0)
        serve(listener, media, served);
    ::close(listener);
    auto url = fmt::format("http://127.0.0.1:{}/stream", ntohs(address.sin_port));

    auto db = bench::fresh_library(scratch.path());
    dvr::RecordingManager::Options options;
    options.shell = std::make_shared<QuietShell>();
    options.db = db;
    options.ffmpeg_path = "ffmpeg";
    options.default_storage_dir = scratch.path() / "IPTV-Recordings";
    auto manager = dvr::RecordingManager::create(std::move(options)).release_value();
    // A classification probe would add its own request to every start.
    auto stream_url = url + ".ts";

    fmt::print("dvr_recorder: {} s per round, 8 Mbit/s loopback stream, load average at start: ", seconds);
    {
        std::ifstream load("/proc/loadavg");
        std::string first;
        load >> first;
        fmt::print("{}\n", first);
    }
    int index = 0;
    for (int count : { 1, 4, 8 }) {
        // The schedules are the scheduler's work, not the recorder's.
        std::vector<dvr::DvrSchedule> schedules;
        // The library keeps the rows of earlier rounds, so these ids pick out the current ones
        // when the written bytes are summed.
        std::vector<std::int64_t> schedule_ids;
        for (int i = 0; i < count; ++i) {
            schedules.push_back(add(*db, stream_url, ++index, seconds));
            schedule_ids.push_back(schedules.back().id);
        }
        auto served_before = served->load();
        auto own_before = cpu_seconds(RUSAGE_SELF);
        // Taken after the encoder that made the clip has finished, so its CPU time drops out of
        // the difference.
        auto children_before = cpu_seconds(RUSAGE_CHILDREN);
        std::vector<std::future<void>> done;
        for (const auto& schedule : schedules) {
            // Shared with the callback, because the promise must outlive this turn of the loop
            // until the run ends.
            auto finished = std::make_shared<std::promise<void>>();
            done.push_back(finished->get_future());
            manager->start_run(schedule, [finished](const dvr::RunResult&) { finished->set_value(); });
        }
        // Lets start-up allocations settle before the first memory sample: 5 s into a 60 s round,
        // 2 s into a 5 s one.
        std::this_thread::sleep_for(std::chrono::seconds(std::min(5, seconds / 2)));
        auto rss_early = rss_kib();
        for (auto& finished : done)
            finished.wait();
        auto rss_late = rss_kib();
        auto own = cpu_seconds(RUSAGE_SELF) - own_before;
        auto children = cpu_seconds(RUSAGE_CHILDREN) - children_before;
        std::uintmax_t written = 0;
        auto rows = dvr::get_completed_recordings(*db);
        if (rows) {
            for (const auto& row : rows.value()) {
                if (std::find(schedule_ids.begin(), schedule_ids.end(), row.schedule_id.value_or(-1)) != schedule_ids.end())
                    written += static_cast<std::uintmax_t>(row.size_bytes.value_or(0));
            }
        }
        auto served_bytes = served->load() - served_before;
        fmt::print("  {} recording(s): served {:.1f} MB, written {:.1f} MB ({:.1f} %); own CPU {:.2f} s, FFmpeg CPU {:.2f} s "
                   "(own {:.2f} % of FFmpeg's, target <= 5 % at 8); RSS {} -> {} KiB (growth {} KiB)\n",
            count, static_cast<double>(served_bytes) / 1e6, static_cast<double>(written) / 1e6,
            served_bytes ? 100.0 * static_cast<double>(written) / static_cast<double>(served_bytes) : 0.0, own, children,
            children > 0 ? 100.0 * own / children : 0.0, rss_early, rss_late, rss_late - rss_early);
        // Frees scratch space between rounds; eight recordings of 60 s come to about 480 MB.
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path() / "IPTV-Recordings"))
            std::filesystem::remove(entry.path());
    }

    // Time to the first byte: the recorder against the bare command line.
    std::vector<double> recorder_starts, plain_starts;
    for (int round = 0; round < 3; ++round) {
        auto schedule = add(*db, stream_url, ++index, 0);
        // Started after the insert, so adding the schedule is not part of the measured time.
        auto started = Clock::now();
        auto finished = std::make_shared<std::promise<void>>();
        auto future = finished->get_future();
        manager->start_run(schedule, [finished](const dvr::RunResult&) { finished->set_value(); });
        std::filesystem::path file;
        // The manager chooses the file name, so it has to be polled for. Taking front() relies on
        // this run being the one active, as earlier runs have been waited for.
        while (file.empty() && Clock::now() - started < 30s) {
            auto active = manager->list_active_recordings();
            if (!active.empty())
                file = active.front().file_path;
            else
                std::this_thread::sleep_for(2ms);
        }
        recorder_starts.push_back(first_byte_after(file, started));
        // This schedule has no end time, so it must be stopped by hand; waiting for it keeps the
        // recorder from competing with the plain FFmpeg run next.
        manager->stop_recording(schedule.id);
        future.wait();

        auto plain = scratch.path() / fmt::format("plain-{}.ts", round);
        auto plain_started = Clock::now();
        pid_t pid = 0;
        // The pointer array refers into these strings, so they must stay unchanged until the
        // spawn. flush_packets keeps FFmpeg from holding the first bytes in its output buffer,
        // which would delay the moment being timed.
        std::vector<std::string> argv { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", stream_url, "-c",
            "copy", "-fflags", "+flush_packets", "-y", plain.string() };
        std::vector<char*> pointers;
        for (auto& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        ::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, pointers.data(), environ);
        plain_starts.push_back(first_byte_after(plain, plain_started));
        ::kill(pid, SIGINT);
        ::waitpid(pid, nullptr, 0);
    }
    auto recorder_start = median(recorder_starts);
    auto plain_start = median(plain_starts);
    // 0.30 s against 0.25 s prints 1.20x; without a positive plain time the ratio is printed as 0.
    fmt::print("  first byte: recorder {:.3f} s, plain ffmpeg {:.3f} s ({:.2f}x, target <= 1.5x)\n", recorder_start,
        plain_start, plain_start > 0 ? recorder_start / plain_start : 0.0);

    // The manager goes first, while its stream source still answers; the server loops forever and
    // ends by signal.
    manager.reset();
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return 0;
}
