#include "fakes/fake_http_server.h"
#include "stream_probe/http_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kemra::stream_probe {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

constexpr Seconds SHORT { 0.4 };
// Long enough that a probe waiting for a body would hang the test.
constexpr Seconds ENDLESS { 3600.0 };

net::HttpClient client()
{
    return net::HttpClient::create().release_value();
}

// A loopback port nothing listens on.
std::uint16_t closed_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

FakeResponse answer(int status, std::string type, std::string body = {})
{
    FakeResponse response;
    response.status = status;
    response.headers = { { "Content-Type", std::move(type) } };
    response.body = std::move(body);
    return response;
}

TEST(HttpProbe, StatusesOfTheAnswer)
{
    fakes::FakeHttpServer server;
    server.route("/live.ts", [](const FakeRequest&) { return answer(200, "video/mp2t", "TS"); });
    struct Case {
        std::string path;
        const char* status;
        std::optional<std::uint16_t> http_status;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        { "/live.ts", "alive", 200, std::nullopt },
        { "/redirect/3", "alive", 200, std::nullopt },
        // Without a Location nothing is followed: 302 still counts as an answer, 301 does not.
        { "/status/302", "alive", 302, std::nullopt },
        { "/status/301", "dead", 301, "HTTP Error 301" },
        { "/status/403", "geoblocked", 403, "HTTP 403 Geoblocked/Forbidden" },
        { "/status/423", "geoblocked", 423, "HTTP 423 Geoblocked/Forbidden" },
        { "/status/426", "geoblocked", 426, "HTTP 426 Geoblocked/Forbidden" },
        { "/status/451", "geoblocked", 451, "HTTP 451 Geoblocked/Forbidden" },
        { "/status/404", "dead", 404, "HTTP Error 404" },
        { "/status/500", "dead", 500, "HTTP Error 500" },
    };
    auto probe_client = client();
    for (const auto& c : cases) {
        auto outcome = http_probe_stream(probe_client, server.url(c.path), std::nullopt, Seconds(5));
        EXPECT_EQ(outcome.status, c.status) << c.path;
        EXPECT_EQ(outcome.http_status, c.http_status) << c.path;
        EXPECT_EQ(outcome.error_reason, c.reason) << c.path;
        EXPECT_TRUE(outcome.latency_ms.has_value()) << c.path;
        EXPECT_EQ(outcome.url, server.url(c.path));
    }
}

TEST(HttpProbe, NoAnswerIsDeadWithItsReason)
{
    fakes::FakeHttpServer server;
    auto probe_client = client();

    auto refused = http_probe_stream(probe_client, fmt::format("http://127.0.0.1:{}/x.ts", closed_port()), std::nullopt, Seconds(5));
    EXPECT_EQ(refused.status, "dead");
    EXPECT_EQ(refused.error_reason, "Connection refused or unreachable");
    EXPECT_EQ(refused.http_status, std::nullopt);
    EXPECT_TRUE(refused.latency_ms.has_value());

    auto slow = http_probe_stream(probe_client, server.url("/stall-head"), std::nullopt, SHORT);
    EXPECT_EQ(slow.status, "dead");
    EXPECT_EQ(slow.error_reason, "Request timed out");

    auto loop = http_probe_stream(probe_client, server.url("/redirect/11"), std::nullopt, Seconds(5));
    EXPECT_EQ(loop.status, "dead");
    EXPECT_EQ(loop.http_status, std::nullopt);
    ASSERT_TRUE(loop.error_reason);
    EXPECT_TRUE(loop.error_reason->starts_with("HTTP request failed: ")) << *loop.error_reason;

    auto bad_agent = http_probe_stream(probe_client, server.url("/live.ts"), "agent\r\nX-Injected: 1", Seconds(5));
    EXPECT_EQ(bad_agent.status, "dead");
    for (const auto& request : server.requests())
        EXPECT_TRUE(request.header("X-Injected").empty());
}

TEST(HttpProbe, CredentialsInAFailedAddressAreRedacted)
{
    auto probe_client = client();
    auto outcome = http_probe_stream(probe_client, "http://user:secretpw@127.0.0.1:1/live/user/secretpw/1.ts\n", std::nullopt, Seconds(2));
    EXPECT_EQ(outcome.status, "dead");
    ASSERT_TRUE(outcome.error_reason);
    EXPECT_EQ(outcome.error_reason->find("secretpw"), std::string::npos) << *outcome.error_reason;
}

TEST(HttpProbe, PlaceholdersAreJudgedWithoutARequest)
{
    fakes::FakeHttpServer server;
    auto probe_client = client();
    for (const char* path : { "/Video/BLACK.ts", "/play?next=/blank.ts", "/null.ts" }) {
        auto outcome = http_probe_stream(probe_client, server.url(path), std::nullopt, Seconds(5));
        EXPECT_EQ(outcome.status, "placeholder") << path;
        EXPECT_EQ(outcome.http_status, 200);
        EXPECT_EQ(outcome.latency_ms, std::nullopt);
        EXPECT_EQ(outcome.error_reason, "Known placeholder stream");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(is_placeholder_stream_url("http://h/blackout.ts"));
}

TEST(HttpProbe, OnlyPlaylistsAreRead)
{
    fakes::FakeHttpServer server;
    auto endless = [](std::string type) {
        return [type](const FakeRequest&) {
            auto response = answer(200, type, std::string(64 * 1024, 'G'));
            response.headers.emplace_back("Content-Length", "100000000000");
            response.stall_after_body = true;
            return response;
        };
    };
    // Would hang until the time-out if the body were waited for.
    server.route("/live.ts", endless("video/mp2t"));
    server.route("/chan.m3u8", endless("video/mp2t"));
    server.route("/drm.m3u8", [](const FakeRequest&) {
        return answer(200, "application/vnd.apple.mpegurl",
            "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:x\",KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"\n");
    });
    server.route("/typed", [](const FakeRequest&) {
        return answer(200, "Application/X-MpegURL", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n");
    });
    // A DRM tag past the 2 MiB a playlist may have: the cut body is a failed read, "alive".
    server.route("/huge.m3u8", [](const FakeRequest&) {
        std::string body = "#EXTM3U\n";
        while (body.size() <= MAX_PLAYLIST_BYTES)
            body += "#EXTINF:2,\nhttp://127.0.0.1/segment.ts\n";
        return answer(200, "application/vnd.apple.mpegurl", body + "#EXT-X-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.widevine.alpha\"\n");
    });
    auto probe_client = client();
    struct Case {
        std::string path;
        const char* status;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        { "/live.ts", "alive", std::nullopt },
        { "/chan.m3u8?x=1", "alive", std::nullopt },
        { "/drm.m3u8", "drm", "DRM Protected (Widevine)" },
        { "/typed", "drm", "DRM Protected (FairPlay)" },
        { "/huge.m3u8", "alive", std::nullopt },
    };
    for (const auto& c : cases) {
        auto outcome = http_probe_stream(probe_client, server.url(c.path), std::nullopt, ENDLESS);
        EXPECT_EQ(outcome.status, c.status) << c.path;
        EXPECT_EQ(outcome.error_reason, c.reason) << c.path;
    }
}

TEST(HttpProbe, RequestHeaders)
{
    fakes::FakeHttpServer server;
    server.route("/live.ts", [](const FakeRequest&) { return answer(200, "video/mp2t"); });
    auto probe_client = client();
    (void)http_probe_stream(probe_client, server.url("/live.ts"), "   ", Seconds(5));
    (void)http_probe_stream(probe_client, server.url("/live.ts"), " Mine/1 ", Seconds(5));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("User-Agent"), "VLC/3.0.18 LibVLC/3.0.18");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("Connection"), "close");
    // Given agents go as they are, blanks included.
    EXPECT_EQ(choose_user_agent(" Mine/1 "), " Mine/1 ");
    EXPECT_EQ(choose_user_agent(std::nullopt), "VLC/3.0.18 LibVLC/3.0.18");
}

TEST(HttpProbe, DrmSystemsOfAPlaylist)
{
    struct Case {
        const char* playlist;
        std::optional<std::string> system;
    };
    const Case cases[] = {
        { "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k/key\"\n", std::nullopt },
        { "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"", "FairPlay" },
        { "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"https://k\"", "Sample-AES" },
        { "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES-CTR,KEYFORMAT=\"com.microsoft.playready\"", "PlayReady" },
        { "#EXT-X-KEY:KEYFORMAT=\"urn:uuid:9A04F079-9840-4286-AB92-E65BE0885F95\"", "PlayReady" },
        { "#EXT-X-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.widevine.alpha\"", "Widevine" },
        // A system id alone, without any key tag, protects nothing.
        { "#EXTM3U\n# edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect_hls_drm(c.playlist), c.system) << c.playlist;
}

}
}
