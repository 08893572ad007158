// Start-up of a loopback HLS stream: from the load request to "file loaded"
// and to the first status that reports playing, for the in-process player and
// the sidecar engine, beside the same measure for the mpv command-line player
// (the anchor).
#include "mpv_core/commands.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_windows/mpv_state.h"

#include "fakes/fake_http_server.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/event_hub.h"
#include "shell/store.h"
#include "shell/fake_main_thread.h"

#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that mpv gets the
// benchmark's own environment.
extern char** environ;

namespace {

using namespace kemra;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// An odd count, so that with every run succeeding the median is a real middle sample, the fourth
// of seven.
constexpr int RUNS = 7;
// Applies to each wait by itself, not to the benchmark as a whole.
constexpr auto LIMIT = std::chrono::seconds(20);

// Declared ahead because Timings::add takes a reference to it; the body of add comes after the
// full definition.
struct StartTimes;

// Samples in milliseconds since the load request. A run that does not start in time adds nothing,
// so there may be fewer than RUNS, and the command-line measure leaves `playing` empty.
struct Timings {
    std::vector<double> loaded;
    std::vector<double> playing;
    std::vector<double> running; // playing and no longer idle

    void add(Clock::time_point start, const StartTimes& times);
};

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper middle, 30 for {10, 20, 30, 40}. Without samples it answers -1, which no measured time can
// be.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Serves the files of one folder.
void serve_folder(fakes::FakeHttpServer& server, const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Each file is read once, here, and kept in memory by its route, so the requests made
        // during a run do not touch the disk.
        auto body = std::make_shared<std::string>(read_bytes(entry.path()));
        auto type = entry.path().extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t";
        server.route("/" + entry.path().filename().string(), [body, type](const fakes::FakeRequest&) {
            return fakes::FakeResponse { 200, { { "Content-Type", type } }, *body };
        });
    }
}

// Stands in for the page: it records each event with its time of arrival. The measuring code
// clears `events` before each load, and wait_for_start reads them.
class EventSink final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& text) override
    {
        auto message = Json::parse(text);
        // The time is taken on delivery, so it does not matter how much later the waiting code
        // looks at the event.
        events.push_back({ Clock::now(), message["event"].get<std::string>(), message["payload"] });
    }
    void deliver_bytes(std::int64_t, const std::string&) override { }

    struct Event {
        Clock::time_point at;
        std::string name;
        Json payload;
    };
    std::vector<Event> events;

private:
    std::string m_label { "main" };
};

// When the page saw the file loaded, then playing, then playing and busy.
struct StartTimes {
    Clock::time_point loaded, playing, running;
};

// Reads the events from the start of the page's list, so the list must have been cleared before
// the load. Answers none if any of the three moments is missing at the limit, even when the file
// did load.
std::optional<StartTimes> wait_for_start(testing::FakeMainThread& main_thread, const EventSink& page)
{
    std::optional<Clock::time_point> loaded, playing, running;
    // Kept outside the condition, which can be evaluated many times, so that each event is looked
    // at once.
    std::size_t seen = 0;
    main_thread.drain_until(
        [&] {
            for (; seen < page.events.size(); ++seen) {
                const auto& event = page.events[seen];
                if (event.name == "mpv-file-loaded" && !loaded)
                    loaded = event.at;
                // A status counts only after the file has loaded, which keeps out one that still
                // describes the state before. With the load at 80 ms, a playing but idle status at
                // 120 ms and a busy one at 370 ms, the result is 80, 120 and 370. If the first
                // playing status is already busy, it sets both times.
                if (event.name == "mpv-status" && loaded && event.payload["playing"] == true) {
                    if (!playing)
                        playing = event.at;
                    if (!running && event.payload["coreIdle"] == false)
                        running = event.at;
                }
            }
            return loaded && playing && running;
        },
        LIMIT);
    if (!(loaded && playing && running))
        return std::nullopt;
    return StartTimes { *loaded, *playing, *running };
}

void Timings::add(Clock::time_point start, const StartTimes& times)
{
    loaded.push_back(Millis(times.loaded - start).count());
    playing.push_back(Millis(times.playing - start).count());
    running.push_back(Millis(times.running - start).count());
}

// Makes RUNS + 1 loads. The first, which has to create the player, goes into `cold` with its
// loaded time only; the others go into the result.
Timings measure_in_process(const std::string& url, const std::filesystem::path& root, std::vector<double>& cold)
{
    auto paths = platform::AppPaths::from_environment();
    // Data and runtime files go under the benchmark's folder, so the settings written below do not
    // land in the user's own. This has to happen before the AppHandle is built from the paths.
    paths.data = root / "data";
    paths.runtime = root / "runtime";
    std::filesystem::create_directories(paths.data);
    // Declared before `app`, which is given a reference to it, so that it is destroyed after it.
    testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread);
    app.manage(mpv_core::new_mpv_core_state());
    // The first load gets no init call before it, so the engine and the null outputs have to be in
    // the settings by then. The later runs pass the same two options to init_libmpv.
    app.stores().open(".settings.dat").value()->set("settings",
        Json { { "playerEngine", "libmpv" }, { "mpvParams", "--vo=null\n--ao=null" } });
    auto page = std::make_shared<EventSink>();
    for (const char* name : { "mpv-ready", "mpv-file-loaded", "mpv-status" })
        app.events().listen(page, name, {}, 1);
    shell::Handler load;
    // The handler is taken from the command table and called directly, so the times hold no trip
    // from a page through a dispatcher.
    for (auto& binding : mpv_core::commands()) {
        if (binding.name == "mpv_load")
            load = binding.handler;
    }

    Timings timings;
    for (int run = 0; run <= RUNS; ++run) {
        bool create = run == 0; // the first load also creates the player
        if (!create) {
            // A new player for each warm run, made before the clock starts so that its creation is
            // not part of the sample.
            mpv_core::quit_libmpv(app);
            (void)mpv_core::init_libmpv(app, { "--vo=null", "--ao=null" });
        }
        // Drain first, then clear: work still queued from the previous player can deliver its
        // events now and have them thrown away. The other way round, an old "mpv-file-loaded"
        // could be taken for this run's.
        main_thread.drain();
        page->events.clear();
        shell::Invocation invocation;
        invocation.command = "mpv_load";
        invocation.args = { { "url", url } };
        shell::CommandContext context(app, invocation);
        auto start = Clock::now();
        if (!load(context)) {
            fmt::print("in-process load failed\n");
            // A refused load ends the series, while a run that merely misses the limit below is
            // dropped and the next one tried.
            break;
        }
        auto started = wait_for_start(main_thread, *page);
        if (!started) {
            fmt::print("in-process run {} did not start in time\n", run);
            continue;
        }
        if (create) {
            // If this run misses the limit, `cold` stays empty and the table shows -1.0 for it.
            cold.push_back(Millis(started->loaded - start).count());
            continue;
        }
        timings.add(start, *started);
    }
    mpv_core::quit_libmpv(app);
    // Runs what quitting left in the queue while `app` and `page` still exist.
    main_thread.drain();
    return timings;
}

// The sidecar engine: a fresh mpv process per run (started by init_mpv, not
// timed), then mpv_load to its first status playing and busy.
Timings measure_sidecar(const std::string& url, const std::filesystem::path& root)
{
    auto paths = platform::AppPaths::from_environment();
    // Folders apart from those of the in-process measure, so that its stored engine setting is not
    // picked up here.
    paths.data = root / "sidecar-data";
    paths.logs = root / "sidecar-data" / "logs";
    paths.runtime = root / "sidecar-runtime";
    std::filesystem::create_directories(paths.data);
    testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread);
    app.manage(mpv_core::new_mpv_core_state());
    auto state = std::make_shared<mpv_windows::MpvState>();
    // Answers successfully that there is no video window, since the benchmark has none to offer;
    // an error would be a different answer.
    state->tools.video_window = [] { return Result<std::optional<std::uint64_t>>(std::nullopt); };
    app.manage(state);
    app.stores().open(".settings.dat").value()->set("settings", Json { { "playerEngine", "sidecar" } });
    auto page = std::make_shared<EventSink>();
    for (const char* name : { "mpv-file-loaded", "mpv-status" })
        app.events().listen(page, name, {}, 1);
    std::map<std::string, shell::Handler> handlers;
    for (auto& binding : mpv_core::commands())
        handlers.emplace(binding.name, binding.handler);
    // Runs a command to its end on this thread and answers its result. `at` throws for a name that
    // is not in the command table.
    auto call = [&](const std::string& name, Json args) {
        shell::Invocation invocation;
        invocation.command = name;
        invocation.args = std::move(args);
        shell::CommandContext context(app, invocation);
        return handlers.at(name)(context);
    };

    Timings timings;
    for (int run = 0; run < RUNS; ++run) {
        // Ends the process of the run before, so that init_mpv starts a new one; in the first run
        // there is none yet.
        mpv_core::sidecar::kill(app);
        if (auto started = call("init_mpv", { { "args", Json::array({ "--vo=null", "--ao=null" }) } }); !started) {
            fmt::print("sidecar start failed: {}\n", started.error().message);
            break;
        }
        // As in the in-process measure, events from the start of the engine are delivered and
        // dropped before the clock starts.
        main_thread.drain();
        page->events.clear();
        auto start = Clock::now();
        if (auto loaded = call("mpv_load", { { "url", url } }); !loaded) {
            fmt::print("sidecar load failed: {}\n", loaded.error().message);
            break;
        }
        auto started = wait_for_start(main_thread, *page);
        if (!started) {
            fmt::print("sidecar run {} did not start in time\n", run);
            continue;
        }
        timings.add(start, *started);
    }
    mpv_core::sidecar::kill(app);
    main_thread.drain();
    return timings;
}

// The command-line player, idle and driven over its IPC socket like an
// external player, with the decoding choice the in-process player makes:
// loadfile, then its file-loaded event and core-idle turning false.
class CliPlayer {
public:
    // Starts mpv and tries to connect until it listens on the socket or the limit passes. Failure
    // is not thrown; callers must ask ready() before sending.
    explicit CliPlayer(const std::filesystem::path& socket)
        : m_socket_path(socket)
    {
        // A socket file left over from an earlier process would be in the way of the new one.
        std::filesystem::remove(socket);
        // --no-config keeps the user's own mpv settings out of the measure, and --idle=yes keeps
        // mpv running with no file until loadfile arrives.
        std::vector<std::string> args { "mpv", "--no-config", "--vo=null", "--ao=null", "--idle=yes", "--keep-open=yes",
            "--hwdec=auto",
            "--really-quiet", "--input-ipc-server=" + socket.string() };
        // The pointers lead into the strings of `args`, so `args` must not change or go away
        // before the spawn. The list has to end in a null pointer.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // posix_spawnp returns an error number instead of setting errno. With the pid at -1 the
        // connect loop is skipped and the destructor waits for nobody.
        if (posix_spawnp(&m_pid, "mpv", nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        auto deadline = Clock::now() + LIMIT;
        while (m_pid > 0 && Clock::now() < deadline) {
            // A new socket for each try, because the state of a socket after a failed connect is
            // not specified.
            m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                return;
            ::close(m_fd);
            // Marks the closed descriptor as gone, so that ready() answers false and the
            // destructor does not close it again.
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~CliPlayer()
    {
        if (m_fd >= 0) {
            // The order matters: mpv is told to quit while the connection is open, then waited
            // for, so that the next player starts with the old process gone and its socket path
            // free.
            send(R"({"command":["quit"]})");
            ::close(m_fd);
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::filesystem::remove(m_socket_path);
    }

    bool ready() const { return m_fd >= 0; }

    void send(const std::string& line)
    {
        // mpv's IPC protocol takes one JSON command per line, so the newline is what completes the
        // command.
        auto text = line + "\n";
        (void)::write(m_fd, text.data(), text.size());
    }

    // The next JSON line, or none at the deadline.
    std::optional<Json> next(Clock::time_point deadline)
    {
        while (true) {
            // Lines already buffered are answered before the deadline is looked at. If one read
            // brings two and a half lines, this call returns the first, the next call returns the
            // second without reading, and the half waits in m_buffer for its rest.
            if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                auto line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                // With exceptions off, a line that is not JSON comes back as discarded and is
                // skipped.
                auto parsed = Json::parse(line, nullptr, false);
                if (!parsed.is_discarded())
                    return parsed;
                continue;
            }
            // Rounded down to whole milliseconds, so less than one millisecond left counts as the
            // deadline reached.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd entry { m_fd, POLLIN, 0 };
            // Zero means the time ran out and a negative value an error; both end the wait with
            // none.
            if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
                return std::nullopt;
            char chunk[4096];
            auto read = ::read(m_fd, chunk, sizeof chunk);
            // Zero means that mpv closed the connection.
            if (read <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(read));
        }
    }

private:
    std::filesystem::path m_socket_path;
    pid_t m_pid { -1 };
    int m_fd { -1 };
    std::string m_buffer;
};

Timings measure_cli(const std::string& url, const std::filesystem::path& root)
{
    Timings timings;
    for (int run = 0; run < RUNS; ++run) {
        // Lives for one pass of the loop: its destructor runs on `continue` and `break` too, so
        // the same socket path can serve each run.
        CliPlayer player(root / "mpv.sock");
        if (!player.ready()) {
            fmt::print("the mpv command-line player did not start\n");
            break;
        }
        // Sent before the clock starts, so that the subscription is in place when the load changes
        // the property and is not part of the time.
        player.send(R"({"command":["observe_property",1,"core-idle"]})");
        auto start = Clock::now();
        player.send(Json { { "command", { "loadfile", url } } }.dump());
        std::optional<Clock::time_point> loaded, running;
        // One deadline for the whole run, counted from the load, however many messages arrive in
        // between.
        auto deadline = start + LIMIT;
        while (!(loaded && running)) {
            auto message = player.next(deadline);
            if (!message)
                break;
            // Replies to commands have no "event" member; they read as "" here and fall through
            // both tests.
            if (message->value("event", "") == "file-loaded" && !loaded)
                loaded = Clock::now();
            // mpv also reports the value the property has when the observation begins, so changes
            // before the file has loaded are passed over. A message without "data" reads as true,
            // still idle.
            if (loaded && message->value("event", "") == "property-change" && message->value("name", "") == "core-idle"
                && message->value("data", Json(true)) == false)
                running = Clock::now();
        }
        if (!(loaded && running)) {
            fmt::print("command-line run {} did not start in time\n", run);
            continue;
        }
        // Only two of the three lists are filled, as mpv's own events have no counterpart to the
        // program's playing status.
        timings.loaded.push_back(Millis(*loaded - start).count());
        timings.running.push_back(Millis(*running - start).count());
    }
    return timings;
}

}

int main()
{
    // The process id keeps two benchmarks running at once out of each other's folders.
    auto root = std::filesystem::temp_directory_path() / fmt::format("kemra-bench-{}", ::getpid());
    auto media = root / "hls";
    std::filesystem::create_directories(media);
    // At 25 frames a second, -g 25 puts a key frame at each second, where the one-second segments
    // can be cut: 30 seconds make about 30 segments. -hls_list_size 0 keeps all of them in the
    // playlist.
    auto command = fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25 "
                               "-f lavfi -i sine=frequency=440 -t 30 -c:v libx264 -preset ultrafast -g 25 "
                               "-pix_fmt yuv420p -c:a aac -shortest -f hls -hls_time 1 -hls_list_size 0 "
                               "-hls_segment_filename '{0}/seg%03d.ts' '{0}/index.m3u8'",
        media.string());
    if (std::system(command.c_str()) != 0) {
        fmt::print("ffmpeg could not make the stream\n");
        return 1;
    }
    fakes::FakeHttpServer server;
    // The folder is listed once, so ffmpeg must have finished writing before this call.
    serve_folder(server, media);
    auto url = server.url("/index.m3u8");

    std::vector<double> cold;
    auto ours = measure_in_process(url, root, cold);
    auto sidecar = measure_sidecar(url, root);
    auto anchor = measure_cli(url, root);
    // The server can lose the folder now, since its routes hold the contents in memory and the
    // measuring is over.
    std::filesystem::remove_all(root);

    fmt::print("Loopback HLS start-up, median of {} runs (ms)\n", RUNS);
    fmt::print("{:<46} {:>12} {:>14} {:>14}\n", "", "file loaded", "status playing", "playing, busy");
    fmt::print("{:<46} {:>12.1f} {:>14.1f} {:>14.1f}\n", "in-process player (mpv_load, player running)",
        median(ours.loaded), median(ours.playing), median(ours.running));
    // Cells that were not measured are printed as empty strings, so that they are not confused
    // with the -1.0 of a series without samples.
    fmt::print("{:<46} {:>12.1f} {:>14} {:>14}\n", "in-process player (first mpv_load creates it)", median(cold), "", "");
    fmt::print("{:<46} {:>12.1f} {:>14.1f} {:>14.1f}\n", "sidecar engine (mpv_load, mpv running)",
        median(sidecar.loaded), median(sidecar.playing), median(sidecar.running));
    fmt::print("{:<46} {:>12.1f} {:>14} {:>14.1f}\n", "mpv command-line player (anchor, over IPC)", median(anchor.loaded),
        "", median(anchor.running));
    // Both medians must be real times; this also rules out a division by zero. For example, 110 ms
    // against 100 ms prints 1.10x.
    if (median(anchor.running) > 0 && median(sidecar.running) > 0)
        fmt::print("sidecar / command line (playing, busy): {:.2f}x (target: at most 1.10x)\n",
            median(sidecar.running) / median(anchor.running));
    fmt::print("The in-process status is polled every 250 ms, so its playing figures carry up to 250 ms of that poll.\n");
    // The result is 0 whatever the figures say; only a failure to make the stream ends with 1.
    return 0;
}
