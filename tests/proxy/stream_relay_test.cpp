/*
 * Runs a real StreamRelay on loopback between fake upstream servers and a client, and checks both
 * sides: what the client gets and what the upstream was asked. The usual path is to start a relay,
 * map an upstream address to a loopback address made of a token and a file name, fetch that and
 * compare. The handle returned by the mapping must be kept while its address is in use, because
 * the token ends with it. Tests about limits, stalls and early exits talk to the relay over a bare
 * socket, and one lets ffmpeg act as the player.
 */
#include "fakes/fake_http_server.h"
#include "fakes/fake_socks5_proxy.h"
#include "fakes/fake_tls_front.h"
#include "fakes/loopback_listener.h"
#include "net/http_client.h"
#include "proxy/proxy_config.h"
#include "proxy/proxy_settings.h"
#include "proxy/stream_relay.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace kemra::proxy {
namespace {

using namespace std::chrono_literals;

// The same text is the password in the upstream paths and queries, so a search for it in a
// loopback address shows whether the mapping let it through.
constexpr const char* PASSWORD = "s3cret-pass";

// Nothing is set on this configuration, so requests made with it go straight to their host. It
// serves both as the relay's default and for the test's own client.
std::shared_ptr<ProxyConfig> direct()
{
    return std::make_shared<ProxyConfig>();
}

// A test names only the option it is about; a missing proxy is filled in here. A failed start
// throws, which GoogleTest reports as a failure of the running test, so callers need no check of
// their own.
std::unique_ptr<StreamRelay> start_relay(StreamRelay::Options options = {})
{
    if (!options.proxy)
        options.proxy = direct();
    auto relay = StreamRelay::start(std::move(options));
    if (!relay)
        throw std::runtime_error(relay.error().message);
    return relay.release_value();
}

// The caller has to keep the returned handle in a variable: as a temporary it would end, and its
// token with it, before the address could be fetched.
RelayedUrl map(StreamRelay& relay, const std::string& url)
{
    auto mapped = relay.map(url);
    if (!mapped)
        throw std::runtime_error(mapped.error().message);
    return mapped.release_value();
}

// A request to the relay as a player sends it: no redirect followed.
net::HttpResponse get(const std::string& url, net::HeaderList headers = {}, std::string method = "GET")
{
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.headers = std::move(headers);
    // With redirects followed, the relay's own 302 and its Location would be hidden from the
    // tests.
    request.redirects.max_redirects = 0;
    net::HttpClientOptions options;
    // The client reaches the relay without a proxy, so the proxy given to the relay is the only
    // one that can take part.
    options.proxy = direct();
    auto response = net::fetch(request, options);
    if (!response)
        throw std::runtime_error(response.error().message);
    return response.release_value();
}

// The part of a loopback address after its token.
std::string rest_of(const std::string& loopback)
{
    auto after_host = loopback.find('/', std::string_view("http://").size());
    auto after_token = loopback.find('/', after_host + 1);
    return loopback.substr(after_token + 1);
}

std::string token_of(const std::string& loopback)
{
    auto after_host = loopback.find('/', std::string_view("http://").size());
    auto after_token = loopback.find('/', after_host + 1);
    // The extra 1 leaves out the slash before the token: with slashes at 21 and 54 the length is
    // 54 - 21 - 1 = 32.
    return loopback.substr(after_host + 1, after_token - after_host - 1);
}

TEST(StreamRelay, AnAddressIsServedOnlyWhileItsHandleLives)
{
    fakes::FakeHttpServer server;
    server.route("/live/user/s3cret-pass/101.ts", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, "stream bytes" };
    });
    // The answer repeats the target the server was asked for. That proves the query arrived,
    // although the loopback address does not show it.
    server.route("/get.php", [](const fakes::FakeRequest& request) {
        return fakes::FakeResponse { 200, {}, "query " + request.target };
    });
    auto relay = start_relay();

    struct Case {
        std::string path;
        std::string rest;   // after the token
        std::string answer; // fetched through the relay
    };
    const Case cases[] = {
        { "/live/user/s3cret-pass/101.ts", "101.ts", "stream bytes" },
        // The query stays with the relay, yet reaches the server.
        { "/get.php?username=user&password=s3cret-pass&type=ts", "get.php",
            "query /get.php?username=user&password=s3cret-pass&type=ts" },
    };
    for (const auto& c : cases) {
        auto upstream = server.url(c.path);
        // Declared outside the block below so that the text of the address outlives its handle and
        // can be asked for once more.
        std::string loopback;
        {
            auto mapped = map(*relay, upstream);
            loopback = mapped.url();
            EXPECT_TRUE(loopback.starts_with(fmt::format("http://127.0.0.1:{}/", relay->port()))) << loopback;
            EXPECT_EQ(loopback.find(PASSWORD), std::string::npos) << loopback;
            EXPECT_EQ(loopback.find(std::to_string(server.port())), std::string::npos) << loopback;
            EXPECT_EQ(rest_of(loopback), c.rest);
            // 128 bits or more, in hex.
            auto token = token_of(loopback);
            EXPECT_GE(token.size(), 32u);
            EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

            auto answer = get(loopback);
            EXPECT_EQ(answer.status, 200) << c.path;
            EXPECT_EQ(answer.body, c.answer);
            // A second request of the same run (a reconnect, a segment) is served too.
            EXPECT_EQ(get(loopback).status, 200) << c.path;
        }
        // An equal count after the late request shows that the relay answered 404 by itself,
        // without asking the upstream.
        auto requests_before = server.requests().size();
        EXPECT_EQ(get(loopback).status, 404) << "after the handle is gone: " << c.path;
        EXPECT_EQ(server.requests().size(), requests_before);
    }

    // Every other address is refused before anything is fetched.
    auto live = map(*relay, server.url("/live/user/s3cret-pass/101.ts"));
    // The token is a live one, so the refusals below are due to the rest of the address. Its first
    // 31 digits are refused too: a prefix of a token does not match.
    auto token = token_of(live.url());
    auto base = fmt::format("http://127.0.0.1:{}", relay->port());
    auto requests_before = server.requests().size();
    struct Refused {
        std::string url;
        // An address the relay does not know gives 404. A live token whose path climbs out of the
        // mapped directory gives 400.
        long status;
    };
    const Refused refused[] = {
        { base + "/" + std::string(32, '0') + "/101.ts", 404 },
        { base + "/" + token.substr(0, 31) + "/101.ts", 404 },
        { base + "/" + token, 404 },
        { base + "/101.ts", 404 },
        { base + "/", 404 },
        // Out of the directory, plainly or escaped.
        { base + "/" + token + "/%2E%2E/%2e%2E/other.ts", 400 },
    };
    for (const auto& r : refused)
        EXPECT_EQ(get(r.url).status, r.status) << r.url;
    // The address itself is live, so the method alone causes the 405.
    EXPECT_EQ(get(live.url(), {}, "POST").status, 405);
    EXPECT_EQ(server.requests().size(), requests_before);

    for (const char* other : { "rtmp://host/live/user/pass", "udp://@239.0.0.1:1234", "file:/tmp/x.ts", "http://", "nothing" }) {
        auto mapped = relay->map(other);
        ASSERT_FALSE(mapped) << other;
        EXPECT_EQ(mapped.error().message, texts::NOT_RELAYABLE);
    }
}

TEST(StreamRelay, OnlyHttpAddressesAreRelayedForChildren)
{
    auto relay = start_relay();
    struct Case {
        const char* url;
        bool relayed;
    };
    for (const auto& c : { Case { "http://h/live/u/p/1.ts", true }, Case { "HTTPS://h/live/u/p/1.m3u8", true },
             Case { "rtsp://h/u/p", false }, Case { "udp://@239.0.0.1:1234", false }, Case { "file:/tmp/a.ts", false } }) {
        // Where map() fails for a scheme it cannot relay, this call succeeds and hands the address
        // back unchanged. The upper-case HTTPS entry shows that the case of the scheme does not
        // matter.
        auto handed = relay_child_url(relay.get(), c.url);
        ASSERT_TRUE(handed) << c.url;
        EXPECT_EQ(handed.value().url() != c.url, c.relayed) << c.url;
        // A null relay is allowed: http addresses are then handed on as given, just like the
        // others.
        auto direct_handed = relay_child_url(nullptr, c.url);
        ASSERT_TRUE(direct_handed);
        EXPECT_EQ(direct_handed.value().url(), c.url);
    }
}

TEST(StreamRelay, RequestAndAnswerHeadersThatMatterPassThrough)
{
    fakes::FakeHttpServer server;
    // The body has 20 bytes, and offsets 10 to 19 hold "abcdefghij". Hence a Content-Length of 10
    // and a Content-Range ending in /20 for the partial answer.
    const std::string body = "0123456789abcdefghij";
    server.route("/vod/u/p/film.mp4", [body](const fakes::FakeRequest& request) {
        fakes::FakeResponse response;
        response.headers = { { "Content-Type", "video/mp4" }, { "Accept-Ranges", "bytes" }, { "icy-name", "Radio" },
            { "X-Private", "not for the player" } };
        // The fake gives 206 only for this exact header, so a relay that dropped or altered Range
        // would get the whole body with a 200.
        if (request.header("Range") == "bytes=10-19") {
            response.status = 206;
            response.headers.emplace_back("Content-Range", "bytes 10-19/20");
            response.body = body.substr(10, 10);
        } else {
            response.body = body;
        }
        return response;
    });
    auto relay = start_relay();
    auto mapped = map(*relay, server.url("/vod/u/p/film.mp4"));

    auto ranged = get(mapped.url(), { { "Range", "bytes=10-19" }, { "User-Agent", "Player/1.0" }, { "Icy-MetaData", "1" },
                                        { "Referer", "http://portal.example/" }, { "Cookie", "session=abc" } });
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.body, "abcdefghij");
    EXPECT_EQ(ranged.header("Content-Range"), "bytes 10-19/20");
    EXPECT_EQ(ranged.header("Content-Length"), "10");
    EXPECT_EQ(ranged.header("Content-Type"), "video/mp4");
    EXPECT_EQ(ranged.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(ranged.header("icy-name"), "Radio");
    // The upstream did send this header, so its absence shows that answer headers are passed on by
    // selection, not wholesale.
    EXPECT_EQ(ranged.header("X-Private"), std::nullopt);

    auto head = get(mapped.url(), {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    // HEAD reports the length of the whole body, 20, while no byte of it follows.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(head.body, "");

    auto requests = server.requests();
    // Two fetches give two requests, so mapping the address did not contact the upstream.
    ASSERT_EQ(requests.size(), 2u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Range"), "bytes=10-19");
    EXPECT_EQ(sent.header("User-Agent"), "Player/1.0");
    EXPECT_EQ(sent.header("Icy-MetaData"), "1");
    EXPECT_EQ(sent.header("Referer"), "http://portal.example/");
    EXPECT_EQ(sent.header("Cookie"), "session=abc");
    // The upstream is asked under its own name, not the relay's.
    EXPECT_EQ(sent.header("Host"), fmt::format("127.0.0.1:{}", server.port()));
    EXPECT_EQ(requests[1].method, "HEAD");
}

TEST(StreamRelay, ARedirectBecomesALoopbackAddressOfTheSameHandle)
{
    fakes::FakeHttpServer server;
    auto port = server.port();
    // The target lies in /cdn/t0k/, outside the mapped /entry/u/s3cret-pass/, so the token of the
    // mapped address cannot cover it.
    server.route("/entry/u/s3cret-pass/play.m3u8", [port](const fakes::FakeRequest&) {
        auto target = fmt::format("http://127.0.0.1:{}/cdn/t0k/index.m3u8?sig=xyz", port);
        return fakes::FakeResponse { 302, { { "Location", target } }, {} };
    });
    server.route("/entry/u/s3cret-pass/same.m3u8", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 301, { { "Location", "play2.m3u8" } }, {} };
    });
    server.route("/entry/u/s3cret-pass/away.m3u8", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 302, { { "Location", "rtmp://elsewhere/live" } }, {} };
    });
    server.route("/cdn/t0k/index.m3u8", [](const fakes::FakeRequest& request) {
        return fakes::FakeResponse { 200, {}, "playlist " + request.target };
    });
    // The size of the query goes into the target, so the three requests below, which differ in
    // their query, lead to three different directories.
    server.route("/hop", [](const fakes::FakeRequest& request) {
        return fakes::FakeResponse { 302, { { "Location", "/hop" + std::to_string(request.query.size()) + "/x" } }, {} };
    });
    // A limit of 2 lets the third redirect target run into it.
    auto relay = start_relay({ .max_redirect_mappings = 2 });
    auto mapped = map(*relay, server.url("/entry/u/s3cret-pass/play.m3u8"));
    // Cut after the last slash, this keeps the token, so other files of the same upstream
    // directory can be asked for through one handle.
    auto base = mapped.url().substr(0, mapped.url().rfind('/') + 1);

    auto redirect = get(mapped.url());
    EXPECT_EQ(redirect.status, 302);
    auto location = std::string(redirect.header("Location").value_or(""));
    EXPECT_TRUE(location.starts_with(fmt::format("http://127.0.0.1:{}/", relay->port()))) << location;
    // The target gets a token of its own. Its query stays visible in the Location, unlike the
    // query of an address passed to map().
    EXPECT_NE(token_of(location), token_of(mapped.url()));
    EXPECT_EQ(rest_of(location), "index.m3u8?sig=xyz");
    EXPECT_EQ(get(location).body, "playlist /cdn/t0k/index.m3u8?sig=xyz");

    // A redirect within the directory keeps the address's own token; one the
    // relay cannot fetch is refused.
    auto same = get(base + "same.m3u8");
    EXPECT_EQ(same.status, 301);
    EXPECT_EQ(same.header("Location"), base + "play2.m3u8");
    EXPECT_EQ(get(base + "away.m3u8").status, 502);

    // Each handle adds a bounded number of targets.
    auto hops = map(*relay, server.url("/hop"));
    auto hop_base = hops.url().substr(0, hops.url().rfind('/') + 1);
    EXPECT_EQ(get(hop_base + "hop").status, 302);
    EXPECT_EQ(get(hop_base + "hop?a=1").status, 302);
    EXPECT_EQ(get(hop_base + "hop?a=1&b=2").status, 502);

    // Dropping the handle ends the redirect targets' tokens too.
    mapped = RelayedUrl("unmapped");
    EXPECT_EQ(get(location).status, 404);
}

// Binary mode keeps the segment bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StreamRelay, FfmpegReadsAPlaylistThroughARedirectWhereverItsSegmentsLie)
{
    // A name only the fake SOCKS5 proxy resolves: a segment there is reached
    // through the relay and its proxy, or not at all.
    constexpr const char* MEDIA_HOST = "media.only-proxy.test";
    testing::TempDir dir { "kemra-stream-relay" };
    // Only the segments seg0 to seg2 are taken from this run. The made.m3u8 it writes is not
    // served; the test builds its own playlist so that it can choose where each segment lies.
    auto make = fmt::format("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=6:size=160x120:rate=10 "
                            "-c:v mpeg2video -f hls -hls_time 2 -hls_list_size 0 -hls_segment_filename '{}/seg%d.ts' '{}/made.m3u8'",
        dir.path().string(), dir.path().string());
    ASSERT_EQ(std::system(make.c_str()), 0);
    fakes::FakeHttpServer server;
    auto serve_segment = [&](const std::string& path, int number) {
        // The route outlives this call, so it shares ownership of the bytes; copying the handler
        // does not copy the segment.
        auto bytes = std::make_shared<std::string>(file_bytes(dir / fmt::format("seg{}.ts", number)));
        server.route(path, [bytes](const fakes::FakeRequest&) {
            return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *bytes };
        });
    };
    // A relative segment, one from the host's root and one on another host.
    serve_segment("/hls/abc/seg0.ts", 0);
    serve_segment("/media/seg1.ts", 1);
    serve_segment("/cdn/seg2.ts", 2);
    auto playlist = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                "#EXTINF:2.0,\nseg0.ts\n#EXTINF:2.0,\n/media/seg1.ts\n#EXTINF:2.0,\nhttp://{}:{}/cdn/seg2.ts\n"
                                "#EXT-X-ENDLIST\n",
        MEDIA_HOST, server.port());
    // The redirect moves the playlist to /hls/abc/, and "seg0.ts" has to be looked up there, not
    // in the directory first asked for.
    server.route("/live/u/s3cret-pass/101.m3u8", [](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 302, { { "Location", "/hls/abc/index.m3u8?token=t1" } }, {} };
    });
    server.route("/hls/abc/index.m3u8", [playlist](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "application/vnd.apple.mpegurl" } }, playlist };
    });
    fakes::FakeSocks5Proxy socks { "proxy user", "proxy pass" };
    auto config = std::make_shared<ProxyConfig>();
    // With socks5h the proxy resolves host names, so the relay need not be able to look up
    // MEDIA_HOST itself. Requests to the loopback upstream go round the proxy, which is why a
    // single record is expected at the end.
    config->set(net::ProxyRoute { fmt::format("socks5h://127.0.0.1:{}", socks.port()),
        net::ProxyCredentials { "proxy user", "proxy pass" }, NO_PROXY_LIST });
    auto relay = start_relay({ .proxy = config });
    auto mapped = map(*relay, server.url("/live/u/s3cret-pass/101.m3u8"));

    auto output = dir / "out.ts";
    // The whitelist keeps ffmpeg to plain http, so a reference that the relay left as https or as
    // a file would not open.
    auto command = fmt::format("ffmpeg -nostdin -hide_banner -loglevel error -y -protocol_whitelist http,tcp -i '{}' -c copy "
                               "-f mpegts '{}'",
        mapped.url(), output.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_GT(std::filesystem::file_size(output), 0u);

    std::vector<std::string> asked;
    for (const auto& request : server.requests())
        asked.push_back(request.path);
    // The exact order also shows that nothing was fetched twice. The last segment reaches the same
    // fake server, but by way of the proxy.
    EXPECT_EQ(asked, (std::vector<std::string> { "/live/u/s3cret-pass/101.m3u8", "/hls/abc/index.m3u8", "/hls/abc/seg0.ts",
                         "/media/seg1.ts", "/cdn/seg2.ts" }));
    auto records = socks.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target_host, MEDIA_HOST);
}

TEST(StreamRelay, HttpsUpstreamsGoThroughTheUsersProxy)
{
    constexpr const char* MEDIA_HOST = "media.only-proxy.test";
    testing::TempDir dir { "kemra-stream-relay" };
    fakes::FakeHttpServer server;
    server.route("/live/u/s3cret-pass/1.ts", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, "secure" }; });
    // The front ends TLS for MEDIA_HOST and passes the request on to the plain fake server. The
    // whole path is relay, SOCKS proxy, TLS front, server.
    fakes::FakeTlsFront tls { server.port(), { MEDIA_HOST }, dir / "ca.pem" };
    fakes::FakeSocks5Proxy socks { "proxy user", "proxy pass" };
    auto config = std::make_shared<ProxyConfig>();
    config->set(net::ProxyRoute { fmt::format("socks5h://127.0.0.1:{}", socks.port()),
        net::ProxyCredentials { "proxy user", "proxy pass" }, NO_PROXY_LIST });

    // The fake's certificate is trusted by nothing here: stream media is taken
    // as the players take it.
    auto relay = start_relay({ .proxy = config });
    auto mapped = map(*relay, fmt::format("https://{}:{}/live/u/s3cret-pass/1.ts", MEDIA_HOST, tls.port()));
    auto answer = get(mapped.url());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "secure");
    auto records = socks.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target_host, MEDIA_HOST);

    // A proxy that is on but cannot be used fails the request: nothing goes out directly.
    config->set(net::ProxyRoute { "socks5h://127.0.0.1:1", std::nullopt, NO_PROXY_LIST });
    EXPECT_EQ(get(mapped.url()).status, 502);
    EXPECT_EQ(server.requests().size(), 1u);
}

// An upstream that sends a head and then data without end, or nothing after
// its head; it reports when the relay has left it.
class EndlessUpstream {
public:
    explicit EndlessUpstream(bool silent)
        : m_silent(silent)
    {
    }
    std::string url() const { return fmt::format("http://127.0.0.1:{}/live/u/p/1.ts", m_listener.port()); }
    // A promise hands out its future once, so this may be called a single time per upstream.
    std::future<void> left() { return m_left.get_future(); }

private:
    // The promise can be fulfilled only once, so an instance is good for one connection that gets
    // past its head. If no full head arrives, the future stays unfulfilled.
    void serve(fakes::Fd connection)
    {
        std::string head;
        if (fakes::read_http_head(connection.get(), m_listener.stop(), head) == std::string::npos)
            return;
        fakes::send_all(connection.get(), "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
        const std::string chunk(16 * 1024, 'x');
        while (!m_listener.stopped()) {
            if (!m_silent && !fakes::send_all(connection.get(), chunk))
                break;
            // The pause of 10ms paces the chunks. It is also how the silent variant, which sends
            // nothing more, learns that the relay has gone.
            if (!fakes::quiet_for(connection.get(), m_listener.stop(), 10ms))
                break;
        }
        m_left.set_value();
    }

    bool m_silent;
    std::promise<void> m_left;
    // Declared last because its callback uses the two members above: they exist before the first
    // connection can arrive and outlive the listener on destruction.
    fakes::LoopbackListener m_listener { [this](fakes::Fd connection) { serve(std::move(connection)); } };
};

TEST(StreamRelay, TheUpstreamTransferEndsWithItsClientOrTheRelay)
{
    enum class End { ClientLeaves, UpstreamStalls, RelayStops };
    for (auto end : { End::ClientLeaves, End::UpstreamStalls, End::RelayStops }) {
        EndlessUpstream upstream { end == End::UpstreamStalls };
        auto left = upstream.left();
        // The timeout of one second matters to the stalling upstream. The other two get a chunk
        // about every 10ms and do not come near it.
        auto relay = start_relay({ .idle_timeout = 1s });
        auto mapped = map(*relay, upstream.url());
        // A bare socket lets the client leave in the middle of the stream, which a fetch that
        // waits for the whole body could not do.
        auto client = fakes::connect_loopback(relay->port());
        ASSERT_TRUE(fakes::send_all(client.get(), "GET /" + token_of(mapped.url()) + "/1.ts HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Twelve bytes are just enough for "HTTP/1.1 200", the part of the status line that is
        // compared.
        std::string head(12, '\0');
        if (end != End::UpstreamStalls) {
            ASSERT_TRUE(fakes::recv_exact(client.get(), head.data(), head.size()));
            EXPECT_EQ(head, "HTTP/1.1 200");
        }
        if (end == End::ClientLeaves)
            client = fakes::Fd();
        // The relay goes while its handle in "mapped" still exists, so a handle has to cope with
        // outliving its relay.
        if (end == End::RelayStops)
            relay.reset();
        // The wait returns as soon as the upstream sees the relay leave; 60 seconds is only the
        // ceiling for a slow machine.
        EXPECT_EQ(left.wait_for(60s), std::future_status::ready) << static_cast<int>(end);
        // A stream that never began is a failure the client hears of.
        if (end == End::UpstreamStalls) {
            // The upstream did answer 200, yet the client reads 502. The relay must therefore hold
            // back its own head until stream data arrives, since a status once sent cannot be
            // changed.
            ASSERT_TRUE(fakes::recv_exact(client.get(), head.data(), head.size()));
            EXPECT_EQ(head, "HTTP/1.1 502");
        }
    }
}

TEST(StreamRelay, AStreamLongerThanAnyDownloadLimitFlowsWhole)
{
    // One byte more than the default limit for a body, so a relay that applied this limit to
    // streams would come up short.
    const std::size_t length = net::DEFAULT_MAX_BODY_BYTES + 1;
    fakes::FakeHttpServer server;
    server.route("/live/u/p/1.ts", [length](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, std::string(length, 'x') };
    });
    auto relay = start_relay();
    auto mapped = map(*relay, server.url("/live/u/p/1.ts"));
    auto client = fakes::connect_loopback(relay->port());
    ASSERT_TRUE(fakes::send_all(client.get(), "GET /" + token_of(mapped.url()) + "/1.ts HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string head;
    std::size_t received = 0;
    char buffer[65536];
    // The client counts what it receives from the socket itself, so net::fetch and its limits take
    // no part. The loop ends when recv gives 0 or an error, so the relay has to close the
    // connection after the body.
    for (ssize_t got; (got = ::recv(client.get(), buffer, sizeof buffer, 0)) > 0;) {
        if (auto end = head.find("\r\n\r\n"); end == std::string::npos) {
            head.append(buffer, static_cast<std::size_t>(got));
            if (end = head.find("\r\n\r\n"); end != std::string::npos)
                received += head.size() - end - 4;
        } else {
            received += static_cast<std::size_t>(got);
        }
    }
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << head.substr(0, 40);
    EXPECT_EQ(received, length);
}

TEST(StreamRelay, ConnectionsBeyondTheLimitAreTurnedAway)
{
    auto relay = start_relay({ .max_connections = 2 });
    // Two clients that never send a head hold both places.
    auto first = fakes::connect_loopback(relay->port());
    auto second = fakes::connect_loopback(relay->port());
    auto third = fakes::connect_loopback(relay->port());
    std::string answer(12, '\0');
    // The third client has sent nothing, so the 503 is given on connecting and not in reply to a
    // request.
    ASSERT_TRUE(fakes::recv_exact(third.get(), answer.data(), answer.size()));
    EXPECT_EQ(answer, "HTTP/1.1 503");
    // The waiting ones do not hold the relay up when it stops.
    relay.reset();
    char byte;
    // A closed connection gives 0 and a reset one -1; both mean that the relay let go of the
    // client.
    EXPECT_LE(::recv(first.get(), &byte, 1, 0), 0);
}

TEST(StreamRelay, ListensOnLoopbackOnly)
{
    auto relay = start_relay();
    std::ifstream table("/proc/net/tcp");
    std::string line;
    auto local = fmt::format("0100007F:{:04X}", relay->port());
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address;
        fields >> slot >> address;
        // Matching by port alone lets a wrong address fail the comparison below instead of being
        // skipped. The flag catches a table in which the port does not appear.
        if (address.ends_with(fmt::format(":{:04X}", relay->port()))) {
            EXPECT_EQ(address, local);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}
}
