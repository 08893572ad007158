/*
 * Checks how a stream URL is sorted into HLS or direct. A hint from the URL's path comes first.
 * Only where the path says nothing does classify_stream send a probe, here to a local fake HTTP
 * server, and judge the content type and then the start of the body. A probe that fails still ends
 * in an answer, direct, with the cause kept in the reason and detail.
 */
#include "dvr/recorder/stream_classification.h"

#include "fakes/fake_http_server.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;

// The second half of the pair is true for HLS and false for direct. An empty result means the path
// gives no hint, and classify_stream then has to probe.
TEST(UrlStreamHint, PathOnlyAndCaseInsensitive)
{
    // The .m3u8 stands in the query here, so it must not count. In the same way, a token or
    // fragment after .ts or .mpeg does not hide the ending.
    EXPECT_FALSE(url_stream_hint("http://h.example/play?format=.m3u8"));
    EXPECT_EQ(url_stream_hint("HTTP://H.EXAMPLE/LIVE/CHAN.M3U8"), std::make_pair(std::string("path contains .m3u8"), true));
    EXPECT_EQ(url_stream_hint("http://h.example/live/1.ts?token=abc"), std::make_pair(std::string("path ends with .ts"), false));
    EXPECT_EQ(url_stream_hint("http://h.example/a.mpeg#frag"), std::make_pair(std::string("path ends with .mpeg"), false));
    EXPECT_FALSE(url_stream_hint("http://h.example/live/1"));
}

// An empty detail and a time of 0 are each left out, and with both gone the parentheses go too.
TEST(FormatStreamClassification, DetailAndTimeInParentheses)
{
    EXPECT_EQ(format_stream_classification({ StreamType::Hls, ClassificationReason::ContentType, "", 0 }), "hls via content-type");
    EXPECT_EQ(format_stream_classification({ StreamType::Direct, ClassificationReason::ProbeFailed, "", 15 }),
        "direct via probe-failed (15ms)");
    EXPECT_EQ(format_stream_classification(
                  { StreamType::Hls, ClassificationReason::ContentType, "content-type 'application/vnd.apple.mpegurl'", 212 }),
        "hls via content-type (content-type 'application/vnd.apple.mpegurl', 212ms)");
    EXPECT_EQ(format_stream_classification({ StreamType::Direct, ClassificationReason::UrlExtension, "path ends with .ts", 0 }),
        "direct via url-extension (path ends with .ts)");
}

TEST(ClassifyStream, ProbesWhatTheUrlDoesNotSay)
{
    fakes::FakeHttpServer server;
    // The status is 404, yet the content type alone settles it as HLS. The detail shows the type
    // in lower case, however the server wrote it.
    server.route("/missing", [](const FakeRequest&) {
        return FakeResponse { .status = 404, .headers = { { "Content-Type", "Application/X-MpegURL" } }, .body = "gone" };
    });
    // text/plain decides nothing, so the body is read. Blank lines and spaces ahead of #EXTM3U
    // must be skipped for it to be found.
    server.route("/neutral-playlist", [](const FakeRequest&) {
        return FakeResponse { .headers = { { "Content-Type", "text/plain" } }, .body = "\r\n\n  #EXTM3U\n#EXT-X-VERSION:3\n" };
    });
    server.route("/binary", [](const FakeRequest&) {
        return FakeResponse { .headers = { { "Content-Type", "application/octet-stream" } }, .body = std::string(4096, 'G') };
    });
    // The server accepts the request but never sends a response head, so only the probe's own
    // time-out can end the call.
    server.route("/silent", [](const FakeRequest&) { return FakeResponse { .stall_before_head = true }; });

    auto hls = classify_stream(server.url("/missing"), "UA/1", 2s);
    EXPECT_EQ(hls.stream_type, StreamType::Hls);
    EXPECT_EQ(hls.reason, ClassificationReason::ContentType);
    EXPECT_EQ(hls.detail, "content-type 'application/x-mpegurl'");

    auto header = classify_stream(server.url("/neutral-playlist"), "UA/1", 2s);
    EXPECT_EQ(header.stream_type, StreamType::Hls);
    EXPECT_EQ(header.reason, ClassificationReason::PlaylistHeader);
    EXPECT_EQ(header.detail, "content-type 'text/plain', body starts with #EXTM3U");

    auto direct = classify_stream(server.url("/binary"), "UA/1", 2s);
    EXPECT_EQ(direct.stream_type, StreamType::Direct);
    EXPECT_EQ(direct.detail, "content-type 'application/octet-stream', no #EXTM3U in the first 2KB");

    auto silent = classify_stream(server.url("/silent"), "UA/1", 300ms);
    EXPECT_EQ(silent.stream_type, StreamType::Direct);
    EXPECT_EQ(silent.reason, ClassificationReason::ProbeFailed);
    EXPECT_EQ(silent.detail, "probe timed out after 0.3s");
    // It waited the time-out out, give or take the clocks' rounding the classifier itself allows.
    EXPECT_GE(silent.elapsed_ms + 50, 300U);

    // The probe asks for the first 2 KiB with the recording's agent.
    for (const auto& request : server.requests()) {
        // Both ends of an HTTP byte range are inclusive, so 0-2047 is 2048 bytes.
        EXPECT_EQ(request.header("Range"), "bytes=0-2047");
        EXPECT_EQ(request.header("User-Agent"), "UA/1");
    }

    auto rtmp = classify_stream("rtmp://h.example/app/key", "UA/1", 2s);
    EXPECT_EQ(rtmp, (StreamClassification { StreamType::Direct, ClassificationReason::NotHttp, "not an http(s) URL", 0 }));
    // No route exists for this path. The hint answers before any request, which is why the elapsed
    // time is exactly 0.
    auto hinted = classify_stream(server.url("/x.m3u8"), "UA/1", 2s);
    EXPECT_EQ(hinted.reason, ClassificationReason::UrlExtension);
    EXPECT_EQ(hinted.elapsed_ms, 0U);
}

}
}
