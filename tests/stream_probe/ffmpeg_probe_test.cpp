#include "core/random_hex.h"
#include "fakes/fake_socks5_proxy.h"
#include "fakes/fake_tls_front.h"
#include "probe_fixtures.h"
#include "proxy/loopback_relay.h"
#include "proxy/proxy_config.h"
#include "proxy/stream_relay.h"
#include "stream_probe/ffmpeg_status.h"
#include "stream_probe/http_probe.h"
#include "stream_probe/probe_single.h"
#include "support/command_lines.h"

#include <gtest/gtest.h>

#include <future>

namespace kemra::stream_probe {
namespace {

using testing::FakeFfmpeg;
using testing::ProbeClips;

constexpr const char* STREAM_LINE = "  Stream #0:0[0x100]: Video: h264 (High), yuv420p, 1920x1080, 25 fps, 25 tbr";

std::vector<std::string> after(const std::vector<std::string>& arguments, const std::string& option)
{
    auto at = std::find(arguments.begin(), arguments.end(), option);
    if (at == arguments.end() || at + 1 == arguments.end())
        return {};
    return { *(at + 1) };
}

TEST(FfmpegProbe, VideoAndAudioCommandLines)
{
    auto full = video_probe_arguments("UA", "http://h/1.ts", Seconds(8), 1.0);
    const std::vector<std::string> expected { "-v", "verbose", "-user_agent", "UA", "-analyzeduration", "3000000",
        "-probesize", "3000000", "-rw_timeout", "8000000", "-protocol_whitelist", "http,https,tcp,tls,crypto,httpproxy",
        "-i", "http://h/1.ts", "-t", "1", "-map", "0:v:0", "-c", "copy", "-f", "data", "-" };
    EXPECT_EQ(full, expected);

    struct Case {
        double sample;
        double timeout;
        const char* level;
        const char* length;
        const char* micros;
    };
    for (const auto& c : { Case { 1.5, 2.5, "debug", "1.5", "2500000" }, Case { 8.0, 10.0, "debug", "8", "10000000" },
             Case { 0.0, 2.0, "verbose", "0", "2000000" } }) {
        auto arguments = video_probe_arguments("UA", "u", Seconds(c.timeout), c.sample);
        EXPECT_EQ(arguments[1], c.level) << c.sample;
        EXPECT_EQ(after(arguments, "-t"), std::vector<std::string> { c.length }) << c.sample;
        EXPECT_EQ(after(arguments, "-rw_timeout"), std::vector<std::string> { c.micros }) << c.sample;
    }
    auto audio = audio_probe_arguments("UA", "u", Seconds(8), 8.0);
    const std::vector<std::string> audio_expected { "-v", "error", "-user_agent", "UA", "-analyzeduration", "3000000",
        "-probesize", "3000000", "-rw_timeout", "8000000", "-protocol_whitelist", "http,https,tcp,tls,crypto,httpproxy",
        "-i", "u", "-map", "0:a:0", "-t", "8", "-c", "copy", "-f", "data", "-" };
    EXPECT_EQ(audio, audio_expected);
}

TEST(FfmpegProbe, WhatTheRunGives)
{
    FakeFfmpeg ffmpeg;
    auto runner = ffmpeg.runner({ .log = std::string(STREAM_LINE) + "\n", .stdout_bytes = 1'000'000 });
    auto video = ffmpeg_probe_video(runner, "http://h/1.ts", "   ", Seconds(5), 8.0);
    EXPECT_EQ(video.error, std::nullopt);
    EXPECT_FALSE(video.timed_out);
    EXPECT_EQ(video.info.quality_label, "1080p");
    // The copied bytes over the sample: 1,000,000 × 8 / 1000 / 8.
    EXPECT_EQ(video.info.video_bitrate_kbps, 1000u);
    EXPECT_EQ(after(ffmpeg.last_arguments(), "-user_agent"), std::vector<std::string> { "VLC/3.0.18 LibVLC/3.0.18" });

    EXPECT_EQ(ffmpeg_probe_video(runner, "u", std::nullopt, Seconds(5), 0.0).info.video_bitrate_kbps, std::nullopt);
    EXPECT_EQ(ffmpeg_probe_audio(runner, "u", std::nullopt, Seconds(5), 8.0), 1000u);
    EXPECT_EQ(ffmpeg_probe_audio(runner, "u", std::nullopt, Seconds(5), 0.0), std::nullopt);
    auto silent = ffmpeg.runner({});
    EXPECT_EQ(ffmpeg_probe_audio(silent, "u", std::nullopt, Seconds(5), 8.0), std::nullopt);

    auto missing = runner;
    missing.binary = "/nonexistent/ffmpeg";
    auto failed = ffmpeg_probe_video(missing, "u", std::nullopt, Seconds(30), 1.0);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->starts_with("Failed to spawn FFmpeg: ")) << *failed.error;
    EXPECT_EQ(runner.processes->running(), 0u);
}

TEST(FfmpegProbe, TheVideoOutcomeDecidesWhetherAnAliveStreamHoldsMedia)
{
    FfmpegProbeInfo video_stream;
    video_stream.video_codec = "H264";
    video_stream.width = 1280;
    video_stream.quality_label = "720p";
    FfmpegProbeInfo audio_only;
    audio_only.audio_codec = "AAC";
    FfmpegProbeInfo stray_size; // "1280x720" in the address FFmpeg could not open
    stray_size.width = 1280;
    stray_size.quality_label = "720p";
    struct Case {
        const char* what;
        VideoProbeOutcome video;
        const char* status;
        std::optional<std::string> reason;
        std::optional<std::string> quality;
    };
    const Case cases[] = {
        { "a video stream", { video_stream, std::nullopt, false }, "alive", std::nullopt, "720p" },
        { "sound only", { audio_only, std::nullopt, false }, "alive", std::nullopt, std::nullopt },
        { "no stream", { {}, std::nullopt, false }, "dead", "no media streams", std::nullopt },
        { "no stream but a size", { stray_size, std::nullopt, false }, "dead", "no media streams", std::nullopt },
        // Cut off or never started, FFmpeg has not told what the stream holds.
        { "timed out", { {}, "FFmpeg probe timed out", true }, "alive", "FFmpeg probe timed out", std::nullopt },
        { "timed out after the size", { stray_size, std::nullopt, true }, "alive", std::nullopt, "720p" },
        { "not started", { {}, "Failed to spawn FFmpeg: No such file or directory", false }, "alive",
            "Failed to spawn FFmpeg: No such file or directory", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeResult result;
        result.status = status::ALIVE;
        copy_video_outcome(c.video, false, result);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error_reason, c.reason);
        EXPECT_EQ(result.quality_label, c.quality);
    }
}

TEST(FfmpegProbe, TheGuardKillsAndReaps)
{
    FakeFfmpeg ffmpeg;
    struct Case {
        std::string log;
        std::optional<std::string> error;
    };
    // A short time-out: the guard is then the sample plus two seconds.
    for (const auto& c : { Case { std::string(STREAM_LINE) + "\n", std::nullopt }, Case { "Opening...\n", "FFmpeg probe timed out" } }) {
        auto runner = ffmpeg.runner({ .log = c.log, .sleep_secs = 300 });
        auto video = ffmpeg_probe_video(runner, "u", std::nullopt, Seconds(0.1), 0.1);
        EXPECT_EQ(video.error, c.error) << c.log;
        EXPECT_TRUE(video.timed_out) << c.log;
        EXPECT_EQ(runner.processes->running(), 0u);
    }
    auto audio_runner = ffmpeg.runner({ .stdout_bytes = 4000, .sleep_secs = 300 });
    // Killed at the guard, the bytes copied so far still count.
    EXPECT_EQ(ffmpeg_probe_audio(audio_runner, "u", std::nullopt, Seconds(0.1), 0.1), 320u);
    for (int pid : ffmpeg.pids())
        EXPECT_FALSE(testing::process_exists(pid)) << pid;
}

TEST(FfmpegProbe, ALongLogIsDrainedAndItsStartKept)
{
    FakeFfmpeg ffmpeg;
    // A pipe left full would stall the run until the guard; the time-out here is an hour.
    auto runner = ffmpeg.runner({ .log = std::string(STREAM_LINE) + "\n", .stderr_filler = MAX_FFMPEG_LOG_BYTES + 1024 * 1024,
        .tail_log = "\n  Duration: N/A, bitrate: 999 kb/s\n" });
    auto video = ffmpeg_probe_video(runner, "u", std::nullopt, Seconds(3600), 1.0);
    EXPECT_EQ(video.error, std::nullopt);
    EXPECT_EQ(video.info.width, 1920u);
    EXPECT_EQ(video.info.bitrate_kbps, std::nullopt);
}

TEST(FfmpegStatusQuery, VersionLine)
{
    FakeFfmpeg ffmpeg;
    struct Case {
        FakeFfmpeg::Behaviour behaviour;
        bool available;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        { { .exit_code = 1 }, false, std::nullopt },
        { {}, true, "FFmpeg" },
    };
    for (const auto& c : cases) {
        auto runner = ffmpeg.runner(c.behaviour);
        auto status = check_ffmpeg_status(runner.binary, runner.environment);
        EXPECT_EQ(status.available, c.available);
        EXPECT_EQ(status.binary_path, runner.binary.string());
        EXPECT_EQ(status.version, c.version);
    }
    auto hanging = ffmpeg.runner({ .sleep_secs = 300 });
    EXPECT_FALSE(check_ffmpeg_status(hanging.binary, hanging.environment, Seconds(0.2)).available);
    auto none = check_ffmpeg_status(std::nullopt, {});
    EXPECT_FALSE(none.available);
    EXPECT_EQ(none.binary_path, std::nullopt);

    auto real = check_ffmpeg_status(std::filesystem::path("/usr/bin/ffmpeg"), { "PATH=/usr/bin" });
    EXPECT_TRUE(real.available);
    ASSERT_TRUE(real.version);
    EXPECT_TRUE(real.version->starts_with("ffmpeg version ")) << *real.version;
}

TEST(RealFfmpeg, ReadsTheQualityOfAFullHdClip)
{
    const auto& clips = ProbeClips::get();
    fakes::FakeHttpServer server;
    auto bytes = std::make_shared<std::string>(testing::file_bytes(clips.full_hd));
    server.route("/live.ts", [bytes](const fakes::FakeRequest&) { return testing::paced(*bytes, 6.0); });
    auto ffmpeg = testing::real_ffmpeg();

    auto video = ffmpeg_probe_video(ffmpeg, server.url("/live.ts"), std::nullopt, Seconds(30), 3.0);
    EXPECT_EQ(video.error, std::nullopt);
    EXPECT_EQ(video.info.video_codec, "H264");
    EXPECT_EQ(video.info.width, 1920u);
    EXPECT_EQ(video.info.height, 1080u);
    EXPECT_EQ(video.info.quality_label, "1080p");
    EXPECT_EQ(video.info.fps, 25.0);
    EXPECT_EQ(video.info.audio_codec, "AAC");
    EXPECT_EQ(video.info.audio_channels, "Stereo");
    ASSERT_TRUE(video.info.video_bitrate_kbps);
    EXPECT_NEAR(*video.info.video_bitrate_kbps, ProbeClips::VIDEO_KBPS, ProbeClips::VIDEO_KBPS * 0.1);

    auto audio = ffmpeg_probe_audio(ffmpeg, server.url("/live.ts"), std::nullopt, Seconds(30), 3.0);
    // The audio stream's own bytes, far below the video's (its guard is fixed, so a slow machine may cut it short).
    ASSERT_TRUE(audio);
    EXPECT_LT(*audio, 250u);
    EXPECT_EQ(ffmpeg.processes->peak(), 1u);
    EXPECT_EQ(ffmpeg.processes->running(), 0u);
}

TEST(RealFfmpeg, ASmallPictureIsSd)
{
    fakes::FakeHttpServer server;
    auto bytes = std::make_shared<std::string>(testing::file_bytes(ProbeClips::get().pal));
    server.route("/pal.ts", [bytes](const fakes::FakeRequest&) { return testing::paced(*bytes, 3.0); });
    auto video = ffmpeg_probe_video(testing::real_ffmpeg(), server.url("/pal.ts"), std::nullopt, Seconds(30), 1.0);
    EXPECT_EQ(video.info.width, 720u);
    EXPECT_EQ(video.info.quality_label, "SD");
}

TEST(RealFfmpeg, PlaylistsOpenOnlyNetworkSegments)
{
    const auto& clips = ProbeClips::get();
    fakes::FakeHttpServer server;
    testing::serve_folder(server, clips.aes_hls, "/aes/");
    auto pal = std::make_shared<std::string>(testing::file_bytes(clips.pal));
    server.route("/pal.ts", [pal](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *pal };
    });
    auto local = clips.pal.string();
    auto playlist_of = [](const std::string& segment) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXTINF:3.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
    };
    struct Case {
        std::string segment;
        bool opens;
    };
    const Case cases[] = {
        { server.url("/pal.ts"), true },
        { "file://" + local, false },
        { local, false },
        { "concat:" + local + "|" + local, false },
        { "subfile,,start,0,end,0,,:" + local, false },
    };
    auto ffmpeg = testing::real_ffmpeg();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto path = fmt::format("/list{}.m3u8", i);
        auto body = playlist_of(cases[i].segment);
        server.route(path, [body](const fakes::FakeRequest&) {
            return fakes::FakeResponse { 200, { { "Content-Type", "application/vnd.apple.mpegurl" } }, body };
        });
        auto video = ffmpeg_probe_video(ffmpeg, server.url(path), std::nullopt, Seconds(30), 1.0);
        EXPECT_EQ(video.info.width.has_value(), cases[i].opens) << cases[i].segment;
    }
    // A redirect to a local file opens nothing either.
    auto redirected = ffmpeg_probe_video(ffmpeg, server.url("/redirect-to?target=file://" + local), std::nullopt, Seconds(30), 1.0);
    EXPECT_EQ(redirected.info.width, std::nullopt);

    // AES-128 segments still open: their keys come over http through "crypto".
    auto aes = ffmpeg_probe_video(ffmpeg, server.url("/aes/index.m3u8"), std::nullopt, Seconds(30), 1.0);
    EXPECT_EQ(aes.info.width, 640u);
}

TEST(RealFfmpeg, AnAnswerWithoutMediaIsADeadStream)
{
    fakes::FakeHttpServer server;
    server.route("/welcome", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "text/html; charset=utf-8" } },
            "<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body><p>Hello</p></body></html>\n" };
    });
    auto pal = std::make_shared<std::string>(testing::file_bytes(ProbeClips::get().pal));
    server.route("/pal.ts", [pal](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *pal };
    });
    struct Case {
        const char* path;
        const char* status;
        std::optional<std::string> reason;
    };
    // The HTTP client follows all ten redirects of the chain, FFmpeg gives up before its end.
    for (const auto& c : { Case { "/welcome", "dead", "no media streams" }, Case { "/redirect/10", "dead", "no media streams" },
             Case { "/pal.ts", "alive", std::nullopt } }) {
        SCOPED_TRACE(c.path);
        auto result = probe_single_stream({ .url = server.url(c.path), .measure_bitrate = true }, [] { return testing::real_ffmpeg(); });
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value().http_status, 200);
        EXPECT_EQ(result.value().status, c.status);
        EXPECT_EQ(result.value().error_reason, c.reason);
    }
}

TEST(RealFfmpeg, HttpsThroughTheLoopbackProxy)
{
    // Names only the fake SOCKS5 proxy resolves, so the stream is reached through it or not at all.
    constexpr const char* HOST = "media.only-proxy.test";
    kemra::testing::TempDir dir { "kemra-probe-proxy" };
    fakes::FakeSocks5Proxy socks { "user", "secret" };
    fakes::FakeHttpServer server;
    fakes::FakeTlsFront tls { server.port(), { HOST }, dir.path() / "ca.pem" };
    auto bytes = std::make_shared<std::string>(testing::file_bytes(ProbeClips::get().pal));
    server.route("/pal.ts", [bytes](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *bytes };
    });
    auto config = std::make_shared<proxy::ProxyConfig>();
    config->set(net::ProxyRoute { fmt::format("socks5h://127.0.0.1:{}", socks.port()), net::ProxyCredentials { "user", "secret" }, "" });
    auto relay = proxy::LoopbackRelay::bind(config);
    ASSERT_TRUE(relay) << relay.error().message;
    relay.value()->start();

    auto ffmpeg = testing::real_ffmpeg({ "PATH=/usr/bin:/bin", "http_proxy=" + relay.value()->url() });
    auto video = ffmpeg_probe_video(ffmpeg, fmt::format("https://{}:{}/pal.ts", HOST, tls.port()), std::nullopt, Seconds(30), 1.0);
    EXPECT_EQ(video.info.width, 720u) << video.error.value_or("");
    auto records = socks.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().target_host, HOST);
}

TEST(RealFfmpeg, TheStreamAddressStaysOffTheCommandLine)
{
    // Of this run alone, so no other program's command line can hold it.
    auto password = "pw-" + random_hex(8).value();
    fakes::FakeHttpServer server;
    auto bytes = std::make_shared<std::string>(testing::file_bytes(ProbeClips::get().pal));
    auto path = "/live/user/" + password + "/101.ts";
    server.route(path, [bytes](const fakes::FakeRequest&) { return testing::paced(*bytes, 3.0); });
    auto relay = proxy::StreamRelay::start({ .proxy = std::make_shared<proxy::ProxyConfig>() });
    ASSERT_TRUE(relay) << relay.error().message;
    auto ffmpeg = testing::real_ffmpeg();
    ffmpeg.relay = std::shared_ptr<proxy::StreamRelay>(relay.release_value());
    auto url = server.url(path + "?password=" + password);

    auto probes = std::async(std::launch::async, [&] {
        auto video = ffmpeg_probe_video(ffmpeg, url, std::nullopt, Seconds(30), 1.0);
        auto audio = ffmpeg_probe_audio(ffmpeg, url, std::nullopt, Seconds(30), 1.0);
        return std::pair(video, audio);
    });
    auto loopback = fmt::format("127.0.0.1:{}/", ffmpeg.relay->port());
    std::vector<std::string> leaks;
    bool seen = false;
    while (probes.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        for (auto& line : kemra::testing::all_command_lines()) {
            seen = seen || line.find(loopback) != std::string::npos;
            if (line.find(password) != std::string::npos)
                leaks.push_back(std::move(line));
        }
    }
    auto [video, audio] = probes.get();
    EXPECT_EQ(video.info.width, 720u) << video.error.value_or("");
    EXPECT_TRUE(audio);
    EXPECT_TRUE(seen) << "no FFmpeg was seen running";
    EXPECT_EQ(leaks, std::vector<std::string> {});
    EXPECT_EQ(server.requests().front().target, path + "?password=" + password);
}

}
}
