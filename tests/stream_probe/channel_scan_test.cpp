/*
 * Runs whole channel scans against a local HTTP server and reads back the events, the waits and
 * the FFmpeg runs they leave behind. Scan gathers what one run needs; run() blocks until the scan
 * ends, so the tests that pause or cancel start it on a second thread and steer it through the
 * handle. A gate in the server's route, or the waits recorded by the fake clock, tell such a test
 * that the workers have reached a known point before it acts. The last two tests call the batching
 * and the score directly, without a server.
 */
#include "fakes/fake_http_server.h"
#include "probe_fixtures.h"
#include "scan_support.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <thread>

namespace kemra::stream_probe {
namespace {

using namespace std::chrono_literals;
using testing::channel;
using testing::clients;
using testing::EventLog;
using testing::FakeScanClock;

fakes::FakeResponse ts_answer(const fakes::FakeRequest&)
{
    return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "TS" };
}

struct Scan {
    ScanParameters parameters;
    std::shared_ptr<FakeScanClock> clock = std::make_shared<FakeScanClock>();
    EventLog events;
    ProbeScanHandle handle;
    // Empty means a scan without FFmpeg, where the HTTP answer alone decides the status. Set it
    // before run(), which passes it on.
    std::optional<FfmpegRunner> ffmpeg;

    void run(std::vector<ProbeChannelInput> channels)
    {
        ScanServices services { events.sink(), clock, ffmpeg, {} };
        run_channel_scan(std::move(channels), parameters, clients(parameters.concurrency), handle, services);
    }
};

TEST(ChannelScan, OneChannelWithManyWorkers)
{
    fakes::FakeHttpServer server;
    server.route("/1.ts", ts_answer);
    Scan scan;
    scan.parameters.concurrency = 8;
    kemra::testing::CapturedLog log({ "kemra::stream_probe" });
    scan.run({ channel("1", server.url("/1.ts")) });

    auto events = scan.events.all();
    // Seven of the eight workers find nothing to do and must leave no trace: one progress, one
    // batch and one summary are all that is sent.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "probe:progress");
    EXPECT_EQ(events[0].payload["current"], 1);
    EXPECT_EQ(events[0].payload["total"], 1);
    EXPECT_EQ(events[0].payload["alive"], 1);
    EXPECT_EQ(events[0].payload["active_stream_name"], "Channel 1");
    EXPECT_EQ(events[1].name, "probe:batch");
    ASSERT_EQ(events[1].payload.size(), 1u);
    const auto& result = events[1].payload[0];
    EXPECT_EQ(result["stream_id"], "1");
    EXPECT_EQ(result["category_id"], "cat");
    EXPECT_EQ(result["status"], "alive");
    EXPECT_EQ(result["http_status"], 200);
    // Without FFmpeg an alive channel has no quality.
    EXPECT_TRUE(result["quality_label"].is_null());
    EXPECT_EQ(events[2].name, "probe:finished");
    EXPECT_EQ(events[2].payload["total"], 1);
    EXPECT_EQ(events[2].payload["alive"], 1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_NE(log.text().find("[StreamProbe] Scan finished in "), std::string::npos);
}

TEST(ChannelScan, OnlyDeadChannelsAreRetried)
{
    fakes::FakeHttpServer server;
    Scan scan;
    scan.parameters.concurrency = 1;
    scan.parameters.max_retries = 3;
    scan.run({ channel("dead", server.url("/status/500")), channel("blocked", server.url("/status/403")),
        channel("gone", server.url("/status/404")) });

    // Counted by path, since each channel has a path of its own: four requests are the first try
    // plus max_retries = 3, and one request means no retry.
    std::map<std::string, int> requests;
    for (const auto& request : server.requests())
        ++requests[request.path];
    EXPECT_EQ(requests["/status/500"], 4);
    EXPECT_EQ(requests["/status/403"], 1);
    // A 404 is "dead" too.
    EXPECT_EQ(requests["/status/404"], 4);
    auto retry_waits = scan.clock->sleeps();
    // Two dead channels with three retries each wait 2 * 3 = 6 times. The fake clock records the
    // waits, so the test can count them.
    EXPECT_EQ(std::count(retry_waits.begin(), retry_waits.end(), 400ms), 6);
    auto summary = scan.events.named("probe:finished").at(0);
    EXPECT_EQ(summary["dead"], 2);
    EXPECT_EQ(summary["geoblocked"], 1);
    // With nothing alive, only the point for an unknown latency is left, as in the second row of
    // the HealthScore table.
    EXPECT_EQ(summary["health_score"], 1.0);
    EXPECT_TRUE(summary["avg_latency_ms"].is_null());
}

TEST(ChannelScan, ACancelEndsTheScanWithTheChannelsInHand)
{
    fakes::FakeHttpServer server;
    testing::Gate gate;
    server.route("/held.ts", [&gate](const fakes::FakeRequest& request) {
        gate.wait();
        return ts_answer(request);
    });
    Scan scan;
    scan.parameters.concurrency = 4;
    std::vector<ProbeChannelInput> channels;
    for (int i = 0; i < 100; ++i)
        channels.push_back(channel(std::to_string(i), server.url("/held.ts")));
    std::jthread running([&] { scan.run(channels); });
    // All four workers must hold a channel before the cancel; otherwise the scan could end with
    // fewer in hand and the limits below would prove little.
    ASSERT_TRUE(gate.wait_for_waiting(4));
    // The stop is requested while the gate is still shut. Opened first, the workers could finish
    // their channels and take new ones before they saw the cancel.
    scan.handle.cancel.request_stop();
    gate.open();
    running.join();

    // At most the four held channels may report, and each one that does appears in both the
    // progress events and the batches. The other 96 never start.
    EXPECT_LE(scan.events.named("probe:progress").size(), 4u);
    EXPECT_LE(scan.events.results().size(), 4u);
    EXPECT_EQ(scan.events.results().size(), scan.events.named("probe:progress").size());
    EXPECT_LE(gate.waiting(), 4);
    auto events = scan.events.all();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "probe:finished");
    // The summary gives the number of channels asked for, not the number probed before the cancel.
    EXPECT_EQ(events.back().payload["total"], 100);
    // Results still waiting for a batch are sent before the summary, so a cancel loses none of
    // them.
    EXPECT_EQ(events[events.size() - 2].name, "probe:batch");
}

TEST(ChannelScan, APausedScanCanBeCancelled)
{
    fakes::FakeHttpServer server;
    server.route("/1.ts", ts_answer);
    Scan scan;
    scan.parameters.concurrency = 3;
    // Paused before the thread starts, so no worker can slip a request through first.
    scan.handle.paused->store(true);
    std::jthread running([&] { scan.run({ channel("1", server.url("/1.ts")), channel("2", server.url("/1.ts")) }); });
    // Every worker waits at its first gate.
    while (scan.clock->sleeps().size() < 6)
        std::this_thread::sleep_for(1ms);
    scan.handle.cancel.request_stop();
    running.join();

    EXPECT_TRUE(server.requests().empty());
    auto events = scan.events.all();
    // No result means no batch at all, not an empty one; the summary is sent even so.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "probe:finished");
    EXPECT_EQ(events[0].payload["total"], 2);
    // Each recorded wait is the 100 ms step of a paused worker; a retry would have shown up as 400
    // ms.
    for (auto wait : scan.clock->sleeps())
        EXPECT_EQ(wait, 100ms);
}

TEST(ChannelScan, APausedScanGoesOnWhenResumed)
{
    fakes::FakeHttpServer server;
    server.route("/1.ts", ts_answer);
    Scan scan;
    scan.parameters.concurrency = 2;
    scan.handle.paused->store(true);
    std::jthread running([&] { scan.run({ channel("1", server.url("/1.ts")), channel("2", server.url("/1.ts")) }); });
    // Four recorded waits show that the scan is running and held by the pause. Without them, an
    // empty request list could just mean that the thread had not begun.
    while (scan.clock->sleeps().size() < 4)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(server.requests().empty());
    scan.handle.paused->store(false);
    running.join();
    EXPECT_EQ(scan.events.results().size(), 2u);
}

TEST(ChannelScan, AliveChannelsGetTheirQualityFromFfmpeg)
{
    fakes::FakeHttpServer server;
    server.route("/1.ts", ts_answer);
    server.route("/2.ts", ts_answer);
    testing::FakeFfmpeg ffmpeg;
    struct Case {
        bool measure;
        std::optional<std::uint32_t> video_kbps;
        std::optional<std::uint32_t> audio_kbps;
    };
    // The second round counts 375,000 bytes over 3 seconds, which is 3,000,000 bits / 3 s = 1000
    // kbps. The checks below use the two figures only to tell whether a bitrate must be present or
    // null.
    for (const auto& c : { Case { false, std::nullopt, std::nullopt }, Case { true, 1000, 1000 } }) {
        Scan scan;
        scan.parameters.concurrency = 2;
        scan.parameters.measure_bitrate = c.measure;
        scan.parameters.sample_secs = 3.0;
        scan.ffmpeg = ffmpeg.runner({ .log = "Stream #0:0: Video: h264, yuv420p, 1280x720, 50 fps\n"
                                             "Stream #0:1: Audio: aac, 48000 Hz, 5.1, fltp\n",
            .stdout_bytes = 375'000 });
        scan.run({ channel("1", server.url("/1.ts")), channel("2", server.url("/2.ts")),
            channel("3", server.url("/status/404")) });

        auto results = scan.events.results();
        ASSERT_EQ(results.size(), 3u);
        for (const auto& result : results) {
            // Two workers may finish in any order, so the 404 channel is told apart by its status
            // and not by its place. It has no codec because only alive channels get one from
            // FFmpeg.
            if (result["status"] != "alive") {
                EXPECT_TRUE(result["video_codec"].is_null());
                continue;
            }
            EXPECT_EQ(result["quality_label"], "720p");
            EXPECT_EQ(result["resolution"], "720p");
            EXPECT_EQ(result["fps"], 50.0);
            EXPECT_EQ(result["audio_channels"], "5.1");
            EXPECT_EQ(result["video_bitrate_kbps"].is_null(), !c.video_kbps);
            EXPECT_EQ(result["audio_bitrate_kbps"].is_null(), !c.audio_kbps);
        }
        auto summary = scan.events.named("probe:finished").at(0);
        EXPECT_EQ(summary["quality_720p"], 2);
        auto arguments = ffmpeg.last_arguments();
        // The sample length is passed on only when the bitrate is measured, and 3.0 is then
        // written as "3"; otherwise "1" is expected although sample_secs is still 3.
        EXPECT_EQ(std::find(arguments.begin(), arguments.end(), c.measure ? "3" : "1") != arguments.end(), true);
        EXPECT_LE(scan.ffmpeg->processes->peak(), 2u);
        EXPECT_EQ(scan.ffmpeg->processes->running(), 0u);
    }
    // The fake is shared by both rounds, so its list covers the processes of both scans.
    for (int pid : ffmpeg.pids())
        EXPECT_FALSE(testing::process_exists(pid)) << pid;
}

TEST(ChannelScan, AnAnswerInWhichFfmpegFindsNoMediaIsDead)
{
    fakes::FakeHttpServer server;
    server.route("/1.ts", ts_answer);
    testing::FakeFfmpeg ffmpeg;
    Scan scan;
    scan.parameters.measure_bitrate = true;
    scan.parameters.sample_secs = 3.0;
    // What FFmpeg says of an HTML page; the size in the address is no picture.
    scan.ffmpeg = ffmpeg.runner({ .log = "[in#0] Error opening input: Invalid data found when processing input\n"
                                         "Error opening input file http://host/1280x720/1.ts.\n",
        .exit_code = 1 });
    scan.run({ channel("1", server.url("/1.ts")) });

    auto results = scan.events.results();
    ASSERT_EQ(results.size(), 1u);
    // The server answered 200, yet FFmpeg has the last word on the status; the HTTP code stays in
    // the result beside the reason.
    EXPECT_EQ(results[0]["status"], "dead");
    EXPECT_EQ(results[0]["error_reason"], "no media streams");
    EXPECT_EQ(results[0]["http_status"], 200);
    EXPECT_TRUE(results[0]["quality_label"].is_null());
    EXPECT_TRUE(results[0]["audio_bitrate_kbps"].is_null());
    // Nothing to measure: the audio probe does not run.
    EXPECT_EQ(ffmpeg.pids().size(), 1u);
    auto progress = scan.events.named("probe:progress").at(0);
    // The progress event already counts the channel as dead, so FFmpeg's verdict has to come
    // before the counters are raised.
    EXPECT_EQ(progress["alive"], 0);
    EXPECT_EQ(progress["dead"], 1);
    auto summary = scan.events.named("probe:finished").at(0);
    EXPECT_EQ(summary["alive"], 0);
    EXPECT_EQ(summary["dead"], 1);
    EXPECT_EQ(summary["quality_720p"], 0);
    // The time a dead channel took to answer does not enter the average, which stays null without
    // an alive one.
    EXPECT_TRUE(summary["avg_latency_ms"].is_null());
}

TEST(ProbeBatches, FiveAtOnceOrAfter150Milliseconds)
{
    // The clock's answers in the order the emitter asks: at the start, then once per result.
    class ScriptedClock final : public ScanClock {
    public:
        explicit ScriptedClock(std::vector<int> times)
            : m_times(times.begin(), times.end())
        {
        }
        std::chrono::steady_clock::time_point now() const override
        {
            auto ms = m_times.front();
            // The last time stays in the list, so further calls repeat it and front() never meets
            // an empty list.
            if (m_times.size() > 1)
                m_times.pop_front();
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
        }
        void sleep_for(std::chrono::milliseconds) override { }

    private:
        mutable std::deque<int> m_times;
    };
    // Four within 150 ms wait; the fifth sends all five; one 150 ms after
    // that batch sends what waited; the rest goes at the end.
    ScriptedClock clock({ 0, 10, 20, 30, 40, 50, 100, 200, 210 });
    // Room for all eight results, because they are sent before anything reads the queue.
    ResultQueue queue(64);
    for (int i = 0; i < 8; ++i) {
        ProbeResult result;
        result.stream_id = std::to_string(i);
        ASSERT_TRUE(queue.send(result));
    }
    // The emitter runs on this same thread, so the queue must be closed first for it to find an
    // end after the eighth result.
    queue.close_sender();
    EventLog events;
    emit_probe_batch(queue, clock, events.sink());
    std::vector<std::size_t> sizes;
    for (const auto& batch : events.named("probe:batch"))
        sizes.push_back(batch.size());
    // The fifth result comes at 50 ms and fills a batch. The sixth, at 100, is only 50 ms later
    // and waits; the seventh, at 200, makes it 150 ms and sends both. The eighth, at 210, goes out
    // at the end.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 5, 2, 1 }));
    EXPECT_EQ(events.results().front()["stream_id"], "0");
    EXPECT_EQ(events.results().back()["stream_id"], "7");
}

TEST(HealthScore, Weights)
{
    struct Case {
        std::uint64_t total, alive, q4k, q1080, q720, qsd;
        std::optional<std::uint64_t> latency;
        double score;
    };
    // The rows agree with 5 points for the alive share, up to 3 for quality among the alive and up
    // to 2 for latency, which falls to 0 at 1200 ms and counts 1 when unknown. The last row: 5 *
    // 2/4 = 2.5, 1080p gives 2.7 and 600 ms gives 1, together 6.2.
    const Case cases[] = {
        { 10, 10, 0, 10, 0, 0, 600, 8.7 },
        { 5, 0, 0, 0, 0, 0, std::nullopt, 1.0 },
        { 1, 1, 1, 0, 0, 0, 1200, 8.0 },
        { 1, 1, 1, 0, 0, 0, 5000, 8.0 },
        { 1, 1, 1, 0, 0, 0, std::nullopt, 9.0 },
        { 4, 4, 4, 0, 0, 0, 0, 10.0 },
        // Alive without any quality label: the quality term falls away.
        { 2, 2, 0, 0, 0, 0, 0, 7.0 },
        { 4, 2, 0, 2, 0, 0, 600, 6.2 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(health_score(c.total, c.alive, c.q4k, c.q1080, c.q720, c.qsd, c.latency), c.score)
            << c.total << "/" << c.alive << " latency " << c.latency.value_or(0);
}

}
}
