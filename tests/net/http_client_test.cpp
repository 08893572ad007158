#include "fakes/fake_http_server.h"
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <thread>

namespace kemra::net {
namespace {

using fakes::FakeHttpServer;

class HttpClientTest : public ::testing::Test {
protected:
    HttpRequest get(std::string_view path)
    {
        HttpRequest request;
        request.url = server.url(path);
        return request;
    }

    FakeHttpServer server;
};

TEST_F(HttpClientTest, AnswersStatusReasonHeadersAndBodyOfEveryStatus)
{
    for (int status : { 200, 201, 404, 500 }) {
        auto response = fetch(get(fmt::format("/status/{}", status)));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response.value().status, status);
        EXPECT_EQ(response.value().ok(), status < 300);
        EXPECT_EQ(response.value().body, fmt::format("status {}", status));
        EXPECT_EQ(response.value().header("content-type"), "text/plain; charset=utf-8");
    }
    auto not_found = fetch(get("/status/404"));
    EXPECT_EQ(not_found.value().status_text, "Not Found");
}

TEST_F(HttpClientTest, SendsMethodHeadersBodyAndUserAgent)
{
    auto request = get("/echo");
    request.method = "PUT";
    request.body = "payload";
    request.headers = { { "X-Test", "yes" }, { "Content-Type", "text/plain" } };
    request.user_agent = "KemraTest/1";
    auto response = fetch(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response.value().body, "PUT\npayload");
    auto seen = server.requests().back();
    EXPECT_EQ(seen.header("X-Test"), "yes");
    EXPECT_EQ(seen.header("User-Agent"), "KemraTest/1");
    EXPECT_EQ(seen.header("Expect"), "");

    // A body the caller did not label goes without a type.
    auto unlabelled = get("/echo");
    unlabelled.method = "POST";
    unlabelled.body = "a=1";
    ASSERT_TRUE(fetch(unlabelled));
    EXPECT_EQ(server.requests().back().header("Content-Type"), "");

    auto head = get("/headers");
    head.method = "HEAD";
    auto head_response = fetch(head);
    ASSERT_TRUE(head_response);
    EXPECT_EQ(head_response.value().body, "");
    EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_F(HttpClientTest, KeepsRepeatedResponseHeadersInOrder)
{
    auto response = fetch(get("/headers"));
    ASSERT_TRUE(response);
    std::vector<std::string> multi;
    for (const auto& [name, value] : response.value().headers) {
        if (name == "X-Fake-Multi")
            multi.push_back(value);
    }
    EXPECT_EQ(multi, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(response.value().header("x-fake-one"), "1");
}

TEST_F(HttpClientTest, DecodesGzipAndBrotliAndOffersThem)
{
    for (const char* path : { "/gzip", "/brotli" }) {
        auto response = fetch(get(path));
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response.value().body, FakeHttpServer::compressed_text()) << path;
        auto offered = server.requests().back().header("Accept-Encoding");
        EXPECT_NE(offered.find("gzip"), std::string::npos);
        EXPECT_NE(offered.find("br"), std::string::npos);
    }
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit)
{
    auto followed = fetch(get("/redirect/3"));
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed.value().status, 200);
    EXPECT_EQ(followed.value().body, "redirected");
    EXPECT_EQ(followed.value().url, server.url("/redirect/0"));
    // Headers are those of the final answer, not of the 302s before it.
    EXPECT_FALSE(followed.value().header("Location"));

    auto limited = get("/redirect/3");
    limited.redirects.max_redirects = 2;
    auto refused = fetch(limited);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("HTTP request failed: ")) << refused.error().message;

    auto unfollowed = get("/redirect/1");
    unfollowed.redirects.max_redirects = 0;
    auto answer = fetch(unfollowed);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value().status, 302);
    EXPECT_EQ(answer.value().header("Location"), "/redirect/0");
}

TEST_F(HttpClientTest, SpeaksOnlyHttpAndHttpsAlsoForRedirectTargets)
{
    for (std::string url : { std::string("file:///etc/passwd"), server.url("/redirect-to?target=file%3A%2F%2F%2Fetc%2Fpasswd"),
             server.url("/redirect-to?target=ftp%3A%2F%2F127.0.0.1%2Fx") }) {
        HttpRequest request;
        request.url = url;
        auto response = fetch(request);
        ASSERT_FALSE(response) << url;
        EXPECT_TRUE(response.error().message.starts_with("HTTP request failed: ")) << response.error().message;
    }
}

TEST_F(HttpClientTest, StreamsChunksAfterTheHead)
{
    auto request = get("/slow?chunks=4&delay_ms=20");
    std::vector<std::string> events;
    request.on_head = [&](const HttpResponse& head) { events.push_back(fmt::format("head {}", head.status)); };
    std::string streamed;
    request.on_body = [&](std::string_view chunk) {
        if (events.size() == 1)
            events.push_back("body");
        streamed.append(chunk);
        return true;
    };
    auto response = fetch(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(events, (std::vector<std::string> { "head 200", "body" }));
    EXPECT_EQ(streamed, "chunk 0\nchunk 1\nchunk 2\nchunk 3\n");
    EXPECT_EQ(response.value().body, "");
}

TEST_F(HttpClientTest, AStreamCallbackCanEndTheTransfer)
{
    auto request = get("/slow?chunks=50&delay_ms=20");
    int chunks = 0;
    request.on_body = [&](std::string_view) { return ++chunks < 2; };
    auto response = fetch(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, texts::CANCELLED);
    EXPECT_EQ(chunks, 2);
}

TEST_F(HttpClientTest, IsCancelledFromAnotherThread)
{
    for (const char* path : { "/stall-head", "/stall" }) {
        std::stop_source stop;
        auto request = get(path);
        request.stop = stop.get_token();
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop.request_stop();
        });
        auto response = fetch(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message, texts::CANCELLED) << path;
    }

    std::stop_source already;
    already.request_stop();
    auto request = get("/status/200");
    request.stop = already.get_token();
    EXPECT_EQ(fetch(request).error().message, texts::CANCELLED);
}

TEST_F(HttpClientTest, GivesUpOnTimeOutsAndStalls)
{
    auto timed = get("/stall");
    timed.total_timeout = std::chrono::milliseconds(300);
    auto timed_out = fetch(timed);
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(timed_out.error().message.starts_with("HTTP request failed: ")) << timed_out.error().message;
    EXPECT_NE(timed_out.error().message.find("timed out"), std::string::npos) << timed_out.error().message;

    auto stalled = get("/stall");
    stalled.low_speed = LowSpeedLimit { 100, std::chrono::seconds(1) };
    auto too_slow = fetch(stalled);
    ASSERT_FALSE(too_slow);
    EXPECT_NE(too_slow.error().message.find("too slow"), std::string::npos) << too_slow.error().message;
}

TEST_F(HttpClientTest, TellsWhyNoResponseCame)
{
    auto client = HttpClient::create().release_value();
    auto timed = get("/stall-head");
    timed.total_timeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(client.perform(timed));
    EXPECT_EQ(client.last_failure(), TransferFailure::TimedOut);

    HttpRequest refused;
    refused.url = "http://127.0.0.1:1/";
    EXPECT_FALSE(client.perform(refused));
    EXPECT_EQ(client.last_failure(), TransferFailure::Connect);

    EXPECT_TRUE(client.perform(get("/status/404")));
    EXPECT_EQ(client.last_failure(), TransferFailure::None);
}

TEST_F(HttpClientTest, TheHeadCanEndTheTransferBeforeAnyBody)
{
    server.route("/endless", [](const fakes::FakeRequest&) {
        fakes::FakeResponse response;
        response.headers = { { "Content-Type", "video/mp2t" }, { "Content-Length", "100000000000" } };
        response.body = "first bytes";
        response.stall_after_body = true;
        return response;
    });
    auto client = HttpClient::create().release_value();
    std::vector<long> heads;
    auto request = get("/redirect-to?target=/endless");
    // Without the end at the head this would wait for the rest of the body.
    request.keep_reading = [&](const HttpResponse& head) {
        heads.push_back(head.status);
        return false;
    };
    auto answer = client.perform(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, texts::CANCELLED);
    EXPECT_EQ(client.last_failure(), TransferFailure::Cancelled);
    // The redirect that was followed is no head of its own.
    EXPECT_EQ(heads, std::vector<long> { 200 });

    auto read_on = get("/status/404");
    read_on.keep_reading = [](const HttpResponse&) { return true; };
    auto whole = client.perform(read_on);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value().body, "status 404");
}

TEST_F(HttpClientTest, BodiesStopAtTheRequestLimitKeptOrStreamed)
{
    constexpr std::size_t LIMIT = std::size_t(1) << 20;
    server.route("/sized", [](const fakes::FakeRequest& request) {
        return fakes::FakeResponse { .body = std::string(std::stoul(request.query.at("bytes")), 'b') };
    });
    struct Case {
        std::string path;
        std::size_t limit;
        std::size_t fits; // the body's size when it fits, 0 when it does not
    };
    const std::size_t decoded = FakeHttpServer::compressed_text().size();
    const Case cases[] = {
        { "/endless", LIMIT, 0 },
        { fmt::format("/sized?bytes={}", LIMIT - 1), LIMIT, LIMIT - 1 },
        { fmt::format("/sized?bytes={}", LIMIT), LIMIT, LIMIT },
        { fmt::format("/sized?bytes={}", LIMIT + 1), LIMIT, 0 },
        // Counted as decoded: the compressed body alone would fit.
        { "/gzip", decoded - 1, 0 },
        { "/gzip", decoded, decoded },
    };
    // One client throughout: a transfer ended at its limit leaves nothing behind.
    auto client = HttpClient::create().release_value();
    for (const auto& c : cases) {
        for (bool streamed : { false, true }) {
            SCOPED_TRACE(fmt::format("{} with a limit of {}{}", c.path, c.limit, streamed ? ", streamed" : ""));
            auto request = get(c.path);
            request.max_body_bytes = c.limit;
            std::size_t delivered = 0;
            if (streamed) {
                request.on_body = [&](std::string_view chunk) {
                    delivered += chunk.size();
                    return true;
                };
            }
            auto response = client.perform(request);
            if (c.fits) {
                ASSERT_TRUE(response) << response.error().message;
                EXPECT_EQ(streamed ? delivered : response.value().body.size(), c.fits);
                continue;
            }
            ASSERT_FALSE(response);
            EXPECT_EQ(client.last_failure(), TransferFailure::TooLarge);
            EXPECT_EQ(response.error().message,
                fmt::format("HTTP request failed: Response body exceeds the limit of {}",
                    c.limit == LIMIT ? "1 MiB" : fmt::format("{} bytes", c.limit)));
            // What reached the caller stayed within the limit, and the endless
            // body was read up to it, not given up early.
            EXPECT_LE(delivered, c.limit);
            if (streamed && c.path == "/endless") {
                EXPECT_GT(delivered, c.limit - 64 * 1024);
            }
        }
    }
}

TEST_F(HttpClientTest, NamesWhatFailedWithoutTheCredentials)
{
    std::uint16_t closed_port = 0;
    {
        auto listener = fakes::listen_loopback(closed_port);
    }
    HttpRequest request;
    request.url = fmt::format("http://user:s3cret@127.0.0.1:{}/x?password=s3cret", closed_port);
    auto response = fetch(request);
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message.starts_with("HTTP request failed: ")) << response.error().message;
    EXPECT_EQ(response.error().message.find("s3cret"), std::string::npos) << response.error().message;
}

TEST_F(HttpClientTest, RefusesHeadersAndAddressesThatWouldChangeTheRequest)
{
    struct Case {
        std::string name;
        std::string value;
    };
    for (const auto& bad : { Case { "X-Ok", "a\r\nX-Injected: 1" }, Case { "Bad Name", "v" }, Case { "", "v" },
             Case { "X-Nul", std::string("a\0b", 3) } }) {
        auto request = get("/headers");
        request.headers = { { bad.name, bad.value } };
        auto response = fetch(request);
        ASSERT_FALSE(response) << bad.name;
        EXPECT_TRUE(response.error().message.starts_with("HTTP request failed: invalid")) << response.error().message;
    }
    auto method = get("/echo");
    method.method = "GET /x HTTP/1.1\r\n";
    EXPECT_FALSE(fetch(method));
    // Cut at the NUL, the address would name another resource.
    auto cut = get("/echo");
    cut.url += std::string("\0/elsewhere", 11);
    auto refused = fetch(cut);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "HTTP request failed: invalid url: contains a NUL byte");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, OneClientServesRequestsOneAfterAnother)
{
    auto client = HttpClient::create();
    ASSERT_TRUE(client);
    auto post = get("/echo");
    post.method = "POST";
    post.body = "first";
    ASSERT_EQ(client.value().perform(post).value().body, "POST\nfirst");
    // Nothing of the previous request's options may leak into the next one.
    auto plain = client.value().perform(get("/echo"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value().body, "GET\n");
}

}
}
