/*
 * Drives the probe commands as a page would: JSON arguments go to a command's handler, and the
 * scan's events come back through a recording page. ProbeHarness owns the app, the probe state and
 * a fake main thread, which count() and wait_for() drain before the events are read. Scans go on
 * in the background after the start command returns, so the tests wait for probe:finished, for
 * held requests or for a number of running FFmpeg processes before they check. PATH and the fake's
 * variables belong to the whole process, so they are saved before a test changes them.
 */
#include "../proxy/saved_variables.h"
#include "../shell/fake_main_thread.h"
#include "fakes/fake_http_server.h"
#include "probe_fixtures.h"
#include "proxy/proxy_config.h"
#include "proxy/stream_relay.h"
#include "scan_support.h"
#include "shell/app_handle.h"
#include "stream_probe/commands.h"
#include "stream_probe/stream_probe_state.h"
#include "support/captured_log.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::stream_probe {
namespace {

using namespace std::chrono_literals;

class RecordingPage final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& json_text) override
    {
        auto message = Json::parse(json_text);
        events.push_back({ message["event"].get<std::string>(), message["payload"] });
    }
    void deliver_bytes(std::int64_t, const std::string&) override { }

    // In order of delivery, which lets a test check that the summary comes last. There is no lock:
    // the harness drains the main thread and then reads the list.
    std::vector<std::pair<std::string, Json>> events;

private:
    std::string m_label { "main" };
};

// An app with the probe state and commands, and a page that hears the scan events.
class ProbeHarness {
public:
    ProbeHarness()
    {
        m_paths = platform::AppPaths::from_environment();
        // Only the data folder is moved into the temporary directory; the other paths stay as the
        // environment gives them.
        m_paths.data = m_dir.path() / "data";
        m_app = std::make_unique<shell::AppHandle>(m_paths, m_main_thread, 4);
        m_state = std::make_shared<StreamProbeState>();
        m_app->manage(m_state);
        m_page = std::make_shared<RecordingPage>();
        // The page listens before any command can be called, so even the first event of a scan is
        // heard.
        for (const char* event : { "probe:progress", "probe:batch", "probe:finished" })
            m_app->events().listen(m_page, event, {}, 1);
        for (auto& binding : commands())
            m_handlers.emplace(binding.name, std::move(binding.handler));
    }
    ~ProbeHarness()
    {
        // Scans end before the app handle they emit through.
        m_state->shutdown();
        // Runs what the ended scans left queued while the page and the app handle still exist.
        m_main_thread.drain();
    }

    Result<Json> call(const std::string& command, Json args = Json::object())
    {
        // A command name that is not registered makes at() throw, which fails the test at once.
        return kemra::testing::call_handler(*m_app, m_handlers.at(command), command, std::move(args));
    }
    std::size_t count(const std::string& name)
    {
        // Drains first, so events already queued are part of the count.
        m_main_thread.drain();
        return static_cast<std::size_t>(std::count_if(m_page->events.begin(), m_page->events.end(),
            [&](const auto& event) { return event.first == name; }));
    }
    bool wait_for(const std::string& name, std::size_t wanted)
    {
        // The 30 seconds are only an upper limit; the wait ends as soon as the count is reached,
        // and false means that it was not.
        return m_main_thread.drain_until([&] { return count(name) >= wanted; }, 30s);
    }
    // Does not drain by itself: call it after wait_for() or count(), or the newest events may be
    // missing.
    const std::vector<std::pair<std::string, Json>>& events() { return m_page->events; }
    template <typename T>
    void manage(std::shared_ptr<T> state) { m_app->manage(std::move(state)); }
    StreamProbeState& state() { return *m_state; }

private:
    kemra::testing::TempDir m_dir { "kemra-probe-commands" };
    platform::AppPaths m_paths;
    // Declared before m_app, which is built with it: members are destroyed in reverse order, so it
    // outlives the app handle.
    kemra::testing::FakeMainThread m_main_thread;
    std::unique_ptr<shell::AppHandle> m_app;
    std::shared_ptr<StreamProbeState> m_state;
    std::shared_ptr<RecordingPage> m_page;
    std::map<std::string, shell::Handler> m_handlers;
};

Json channel_json(const std::string& id, const std::string& url)
{
    return { { "stream_id", id }, { "source_id", "src" }, { "name", "Channel " + id }, { "url", url } };
}

// Runs with the fake FFmpeg first on PATH, its variables set for the children.
class FakeFfmpegOnPath {
public:
    explicit FakeFfmpegOnPath(testing::FakeFfmpeg& ffmpeg, const testing::FakeFfmpeg::Behaviour& behaviour)
    {
        for (const auto& [name, value] : ffmpeg.variables(behaviour))
            ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Initialised before the constructor's body runs, so it sees the old values. A variable that
    // the body sets but this list lacks would stay set for later tests.
    kemra::testing::SavedVariables m_saved { { "PATH", "FAKE_DIR", "FAKE_FILLER", "FAKE_STDOUT", "FAKE_SLEEP", "FAKE_EXIT" } };
};

TEST(ProbeCommands, TheRegistryWithoutAScan)
{
    ProbeHarness harness;
    EXPECT_EQ(harness.call("pause_channel_probe").error().message, "No active scan to pause");
    EXPECT_EQ(harness.call("resume_channel_probe").error().message, "No active scan to resume");
    // Cancelling with no scan is no error and answers null, unlike pausing and resuming.
    EXPECT_EQ(harness.call("cancel_channel_probe").value(), nullptr);
    EXPECT_EQ(harness.call("start_channel_probe", { { "channels", Json::array() }, { "options", Json::object() } })
                  .error()
                  .message,
        "No channels provided to probe");
    // A failed start registers nothing.
    EXPECT_FALSE(harness.call("pause_channel_probe"));

    auto no_url = harness.call("start_channel_probe",
        { { "channels", Json::array({ { { "stream_id", "1" }, { "source_id", "s" }, { "name", "n" } } }) }, { "options", Json::object() } });
    ASSERT_FALSE(no_url);
    EXPECT_NE(no_url.error().message.find("missing field `url`"), std::string::npos) << no_url.error().message;
    // A concurrency of 2.5 is refused and not rounded, and the failed start again leaves nothing
    // to pause.
    auto bad_options = harness.call("start_channel_probe",
        { { "channels", Json::array({ channel_json("1", "http://127.0.0.1:1/") }) }, { "options", { { "concurrency", 2.5 } } } });
    EXPECT_FALSE(bad_options);
    EXPECT_FALSE(harness.call("pause_channel_probe"));
}

TEST(ProbeCommands, AScanReportsToThePageAndStaysRegistered)
{
    fakes::FakeHttpServer server;
    ProbeHarness harness;
    testing::FakeFfmpeg ffmpeg;
    // PATH is saved first and then points nowhere, so that an FFmpeg installed on the machine
    // cannot change the outcome.
    kemra::testing::SavedVariables path { { "PATH" } };
    ::setenv("PATH", "/nonexistent", 1);
    kemra::testing::CapturedLog log({ "kemra::stream_probe" });
    Json channels = Json::array();
    // Even numbers get 403 and odd ones 404: channels 0, 2 and 4 count as geoblocked, 1 and 3 as
    // dead.
    for (int i = 0; i < 5; ++i)
        channels.push_back(channel_json(std::to_string(i), server.url(fmt::format("/status/{}", i % 2 ? 404 : 403))));
    // A concurrency of 0 is raised to 1, as the log line below shows; max_retries is left out and
    // becomes 0.
    auto started = harness.call("start_channel_probe", { { "channels", channels }, { "options", { { "timeout_secs", 1 }, { "concurrency", 0 } } } });
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(started.value(), "Probe started");
    ASSERT_TRUE(harness.wait_for("probe:finished", 1));
    EXPECT_EQ(harness.count("probe:progress"), 5u);
    EXPECT_GE(harness.count("probe:batch"), 1u);
    EXPECT_EQ(harness.events().back().first, "probe:finished");
    EXPECT_EQ(harness.events().back().second["geoblocked"], 3);
    EXPECT_EQ(harness.events().back().second["dead"], 2);
    EXPECT_NE(log.text().find("[StreamProbe] Starting probe for 5 channels with concurrency=1, timeout=1.0s, max_retries=0, ffmpeg=not found"),
        std::string::npos)
        << log.text();

    // A scan that ended by itself is still the one the commands act on.
    EXPECT_TRUE(harness.call("pause_channel_probe"));
    EXPECT_TRUE(harness.call("resume_channel_probe"));
    EXPECT_TRUE(harness.call("cancel_channel_probe"));
    // The cancel takes the scan out of the registry, so there is nothing left to pause.
    EXPECT_FALSE(harness.call("pause_channel_probe"));
    EXPECT_NE(log.text().find("[StreamProbe] Scan paused"), std::string::npos);
    EXPECT_NE(log.text().find("[StreamProbe] Scan cancelled"), std::string::npos);
}

TEST(ProbeCommands, ASecondStartCancelsTheFirst)
{
    fakes::FakeHttpServer server;
    testing::Gate gate;
    // Answers 404 once released, so the held channels end as dead without a retry or an FFmpeg
    // run.
    server.route("/held.ts", [&gate](const fakes::FakeRequest&) {
        gate.wait();
        return fakes::FakeResponse { 404, {}, "" };
    });
    ProbeHarness harness;
    kemra::testing::SavedVariables path { { "PATH" } };
    ::setenv("PATH", "/nonexistent", 1);
    Json held = Json::array();
    for (int i = 0; i < 20; ++i)
        held.push_back(channel_json(std::to_string(i), server.url("/held.ts")));
    ASSERT_TRUE(harness.call("start_channel_probe", { { "channels", held }, { "options", { { "concurrency", 2 } } } }));
    // Both workers must hold a channel before the second start, or the count of progress events at
    // the end would not be certain.
    ASSERT_TRUE(gate.wait_for_waiting(2));
    ASSERT_TRUE(harness.call("start_channel_probe",
        { { "channels", Json::array({ channel_json("x", server.url("/status/404")) }) }, { "options", Json::object() } }));
    // Opened only after the second start has cancelled the first scan; opened earlier, its workers
    // could go on to more of the 20 channels.
    gate.open();
    ASSERT_TRUE(harness.wait_for("probe:finished", 2));
    std::vector<std::uint64_t> totals;
    for (const auto& [name, payload] : harness.events()) {
        if (name == "probe:finished")
            totals.push_back(payload["total"].get<std::uint64_t>());
    }
    // The two scans may finish in either order, so the totals are sorted before they are compared.
    std::sort(totals.begin(), totals.end());
    EXPECT_EQ(totals, (std::vector<std::uint64_t> { 1, 20 }));
    // The first scan finished only the two channels it held.
    EXPECT_EQ(harness.count("probe:progress"), 3u);
}

TEST(ProbeCommands, ProbeOneStream)
{
    fakes::FakeHttpServer server;
    server.route("/live.ts", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "TS" }; });
    ProbeHarness harness;
    testing::FakeFfmpeg ffmpeg;
    FakeFfmpegOnPath on_path(ffmpeg, { .log = "Stream #0:0: Video: h264, yuv420p, 3840x2160, 50 fps\n", .stdout_bytes = 80'000 });

    struct Case {
        Json timeout;
        const char* micros;
    };
    // FFmpeg takes -rw_timeout in microseconds. 100 seconds are cut to 30, 0.5 is raised to 2, and
    // null gives the default of 8.
    for (const auto& c : { Case { 100, "30000000" }, Case { 0.5, "2000000" }, Case { nullptr, "8000000" } }) {
        auto answer = harness.call("probe_single_stream", { { "url", server.url("/live.ts") }, { "userAgent", nullptr }, { "timeoutSecs", c.timeout } });
        ASSERT_TRUE(answer) << answer.error().message;
        const auto& result = answer.value();
        EXPECT_EQ(result["status"], "alive");
        EXPECT_EQ(result["quality_label"], "4K");
        // A single probe is given only an address, so the result has an empty stream id and no
        // category.
        EXPECT_EQ(result["stream_id"], "");
        EXPECT_TRUE(result["category_id"].is_null());
        // Bytes were counted, but no bitrate was asked for.
        EXPECT_TRUE(result["video_bitrate_kbps"].is_null());
        EXPECT_TRUE(result["audio_bitrate_kbps"].is_null());
        auto arguments = ffmpeg.last_arguments();
        auto at = std::find(arguments.begin(), arguments.end(), "-rw_timeout");
        ASSERT_NE(at, arguments.end());
        EXPECT_EQ(*(at + 1), c.micros);
    }
    auto measured = harness.call("probe_single_stream", { { "url", server.url("/live.ts") }, { "measureBitrate", true } });
    ASSERT_TRUE(measured);
    // 80,000 bytes are 640,000 bits; 80 kbps therefore means a sample of 8 seconds when none is
    // asked for. The fake gives the same bytes to the video and the audio run.
    EXPECT_EQ(measured.value()["video_bitrate_kbps"], 80);
    EXPECT_EQ(measured.value()["audio_bitrate_kbps"], 80);

    auto dead = harness.call("probe_single_stream", { { "url", server.url("/status/404") } });
    EXPECT_EQ(dead.value()["status"], "dead");
    // The HTTP answer settles this one, so the size that the fake would report never reaches the
    // result.
    EXPECT_EQ(dead.value()["error_reason"], "HTTP Error 404");
    EXPECT_TRUE(dead.value()["width"].is_null());

    ::setenv("PATH", "/nonexistent", 1);
    // The same harness notices the changed PATH, so FFmpeg is looked up again for a call and not
    // just once at the start. Without it the HTTP answer still makes the stream alive, and the
    // reason tells why there are no media details.
    auto no_ffmpeg = harness.call("probe_single_stream", { { "url", server.url("/live.ts") } });
    EXPECT_EQ(no_ffmpeg.value()["status"], "alive");
    EXPECT_EQ(no_ffmpeg.value()["error_reason"], "FFmpeg not found");
    EXPECT_EQ(harness.state().processes()->running(), 0u);
}

TEST(ProbeCommands, FfmpegIsHandedTheStreamRelaysAddress)
{
    fakes::FakeHttpServer server;
    server.route("/live/u/secret-pass/1.ts", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "TS" };
    });
    ProbeHarness harness;
    auto relay = proxy::StreamRelay::start({ .proxy = std::make_shared<proxy::ProxyConfig>() });
    ASSERT_TRUE(relay);
    // Read before release_value() hands the relay over to the app, after which this result no
    // longer owns it.
    auto port = relay.value()->port();
    // The probe command finds the relay through the app's managed state, so it has to be there
    // before the call.
    harness.manage(std::shared_ptr<proxy::StreamRelay>(relay.release_value()));
    testing::FakeFfmpeg ffmpeg;
    FakeFfmpegOnPath on_path(ffmpeg, { .log = "Stream #0:0: Video: h264, yuv420p, 1280x720, 25 fps\n" });

    auto answer = harness.call("probe_single_stream", { { "url", server.url("/live/u/secret-pass/1.ts") } });
    ASSERT_TRUE(answer) << answer.error().message;
    auto arguments = ffmpeg.last_arguments();
    auto input = std::find(arguments.begin(), arguments.end(), "-i");
    ASSERT_NE(input, arguments.end());
    // FFmpeg's input must be the relay's local port and not the server's own address, while the
    // file name at the end is kept.
    EXPECT_TRUE((input + 1)->starts_with(fmt::format("http://127.0.0.1:{}/", port))) << *(input + 1);
    EXPECT_TRUE((input + 1)->ends_with("/1.ts")) << *(input + 1);
    // Looks at each argument and not just the input, since the address could also turn up in
    // another option.
    for (const auto& argument : arguments)
        EXPECT_EQ(argument.find("secret-pass"), std::string::npos) << argument;
}

TEST(ProbeCommands, ShutdownEndsScansAndTheirFfmpeg)
{
    fakes::FakeHttpServer server;
    server.route("/live.ts", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "TS" }; });
    testing::FakeFfmpeg ffmpeg;
    // The fake would sleep for 300 seconds, far beyond the 30 of wait_for(), so the test can pass
    // only if shutdown ends the processes early.
    FakeFfmpegOnPath on_path(ffmpeg, { .sleep_secs = 300 });
    // Declared after on_path and so destroyed before it: the scans have ended by the time the
    // variables are put back.
    ProbeHarness harness;
    Json channels = Json::array();
    for (int i = 0; i < 6; ++i)
        channels.push_back(channel_json(std::to_string(i), server.url("/live.ts")));
    ASSERT_TRUE(harness.call("start_channel_probe", { { "channels", channels }, { "options", { { "concurrency", 3 } } } }));
    // Shutdown has to meet three running processes; called sooner, it might find none to end.
    while (harness.state().processes()->running() < 3)
        std::this_thread::sleep_for(1ms);
    harness.state().shutdown();
    // Checked with no wait in between: shutdown() returns only once the processes are gone.
    EXPECT_EQ(harness.state().processes()->running(), 0u);
    EXPECT_LE(harness.state().processes()->peak(), 3u);
    // Scans that were shut down still send their summary, which reaches the page when the main
    // thread is drained.
    ASSERT_TRUE(harness.wait_for("probe:finished", 1));
    for (int pid : ffmpeg.pids())
        EXPECT_FALSE(testing::process_exists(pid)) << pid;
}

TEST(ProbeCommands, AReplacedScanAndItsSuccessorShareTheFfmpegLimit)
{
    fakes::FakeHttpServer server;
    server.route("/live.ts", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "TS" }; });
    testing::FakeFfmpeg ffmpeg;
    // One second keeps the first three processes running while the second scan starts, so that the
    // two overlap.
    FakeFfmpegOnPath on_path(ffmpeg, { .sleep_secs = 1 });
    ProbeHarness harness;
    auto channels = [&](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(channel_json(std::to_string(i), server.url("/live.ts")));
        return list;
    };
    ASSERT_TRUE(harness.call("start_channel_probe", { { "channels", channels(3) }, { "options", { { "concurrency", 3 } } } }));
    // The first scan must have all three slots in use before it is replaced, or the peak below
    // would say nothing about sharing.
    while (harness.state().processes()->running() < 3)
        std::this_thread::sleep_for(1ms);
    // The first scan's channels in hand still get their FFmpeg run; the new
    // scan's FFmpeg waits for them.
    ASSERT_TRUE(harness.call("start_channel_probe", { { "channels", channels(2) }, { "options", { { "concurrency", 1 } } } }));
    ASSERT_TRUE(harness.wait_for("probe:finished", 2));
    // With a limit for each scan, 3 + 1 = 4 processes could run together; a peak of 3 shows that
    // both draw on the same one. The 3 + 2 = 5 progress events show that no channel in hand was
    // dropped.
    EXPECT_EQ(harness.state().processes()->peak(), 3u);
    EXPECT_EQ(harness.count("probe:progress"), 5u);
}

}
}
