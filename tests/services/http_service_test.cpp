/*
 * Runs the plugin:http commands against a fake HTTP server in the same process. Each test builds a
 * fetch's JSON arguments, sends them through the harness dispatcher and checks the answer or the
 * error text. A fetch with a channel answers with the head first, and its body then reaches a
 * recording page, so those tests must drain the main thread before they read the deliveries.
 * Request ids tie a fetch to its cancel, so a test that cancels keeps the arguments it sent.
 */
#include "fakes/fake_http_server.h"
#include "services/http_state.h"
#include "services/recording_page.h"
#include "services/service_harness.h"
#include "services/service_set.h"

#include <gtest/gtest.h>

namespace kemra::services {
namespace {

using fakes::FakeHttpServer;

// GoogleTest builds a new fixture for each test, so the server's request log, the service state
// and the id counter start afresh and tests can't disturb one another.
class HttpServiceTest : public ::testing::Test {
protected:
    // The members declared below are already built when this body runs, so the dispatcher and the
    // state are ready to be joined here.
    HttpServiceTest() { register_http_service(harness.dispatcher, state); }

    // Gives each fetch its own id, r1, r2 and so on, because an id that is still running is
    // refused. Keys in extra are merged last and replace a default of the same name.
    Json fetch_args(std::string_view path, Json extra = Json::object())
    {
        Json args = { { "rid", fmt::format("r{}", next_rid++) }, { "url", server.url(path) } };
        args.update(extra);
        return args;
    }

    FakeHttpServer server;
    testing::ServiceHarness harness;
    std::shared_ptr<HttpState> state = std::make_shared<HttpState>();
    int next_rid = 1;
};

TEST_F(HttpServiceTest, AnswersStatusHeadersFinalUrlAndTextBody)
{
    // One redirect is followed, from /redirect/1 to /redirect/0, and the answer must name the
    // address it ended at, not the one asked for.
    auto answer = harness.call("plugin:http|fetch", fetch_args("/redirect/1"));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["status"], 200);
    EXPECT_EQ(answer.value()["statusText"], "OK");
    EXPECT_EQ(answer.value()["url"], server.url("/redirect/0"));
    EXPECT_EQ(answer.value()["body"], "redirected");
    EXPECT_TRUE(answer.value()["headers"].is_array());

    // An error status is an answer, not a failure.
    auto missing = harness.call("plugin:http|fetch", fetch_args("/status/404"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.value()["status"], 404);
    EXPECT_EQ(missing.value()["body"], "status 404");

    auto headers = harness.call("plugin:http|fetch", fetch_args("/headers"));
    Json multi = Json::array();
    // Headers come as an array of name and value pairs rather than an object, because an object
    // would keep just one of two headers with the same name. Both values must survive, in the
    // order sent.
    for (const auto& pair : headers.value()["headers"]) {
        if (pair[0] == "X-Fake-Multi")
            multi.push_back(pair[1]);
    }
    EXPECT_EQ(multi, Json::array({ "a", "b" }));
}

TEST_F(HttpServiceTest, CarriesBinaryBodiesBothWaysAsBase64)
{
    auto bytes = harness.call("plugin:http|fetch", fetch_args("/bytes"));
    ASSERT_TRUE(bytes);
    // A body that isn't text travels under bodyBase64, and body is then absent, so a page can tell
    // the two apart by the key.
    EXPECT_FALSE(bytes.value().contains("body"));
    std::string expected;
    // Covers each byte value from 0 to 255, including the zero byte and bytes such as 0xff that
    // can't occur in UTF-8 text.
    for (int i = 0; i < 256; ++i)
        expected.push_back(static_cast<char>(i));
    EXPECT_EQ(base64_decode(bytes.value()["bodyBase64"].get<std::string>()).value(), expected);

    auto posted = harness.call("plugin:http|fetch",
        fetch_args("/echo", { { "method", "POST" }, { "bodyBase64", base64_encode(std::string("\x00\xff\x01", 3)) },
                                { "headers", Json::array({ Json::array({ "Content-Type", "application/octet-stream" }) }) } }));
    ASSERT_TRUE(posted) << posted.error().message;
    // The server puts the method and a newline before the body it echoes: 5 bytes for the POST
    // line plus 3 posted bytes make 8. The lengths are given explicitly because a plain C string
    // would end at the zero byte.
    EXPECT_EQ(base64_decode(posted.value()["bodyBase64"].get<std::string>()).value(), std::string("POST\n\x00\xff\x01", 8));
    EXPECT_EQ(server.requests().back().header("Content-Type"), "application/octet-stream");

    auto gzip = harness.call("plugin:http|fetch", fetch_args("/gzip"));
    EXPECT_EQ(gzip.value()["body"], FakeHttpServer::compressed_text());
}

TEST_F(HttpServiceTest, ACancelledFetchFailsWithTheCancelText)
{
    auto args = fetch_args("/stall-head");
    // Sending without waiting keeps this request running while the next calls reuse its id. Its
    // answer is collected further down with wait.
    auto pending = harness.send("plugin:http|fetch", args);
    // The same id cannot be used twice while the first request runs.
    auto twice = harness.call("plugin:http|fetch", args);
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("already in use"), std::string::npos);

    // The cancel has to come before the wait, since the server holds back the head and nothing
    // else in this test ends the request.
    ASSERT_TRUE(harness.call("plugin:http|fetch_cancel", { { "rid", args["rid"] } }));
    auto answer = harness.wait(pending);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, net::texts::CANCELLED);
    // Cancelling what has ended is no error.
    EXPECT_TRUE(harness.call("plugin:http|fetch_cancel", { { "rid", args["rid"] } }));
}

TEST_F(HttpServiceTest, TimesOutAndNamesBadArguments)
{
    auto timed_out = harness.call("plugin:http|fetch", fetch_args("/stall", { { "timeout", 200 } }));
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(timed_out.error().message.starts_with("HTTP request failed: ")) << timed_out.error().message;

    // One row of the table: the arguments to send and how the error must begin. Comparing just the
    // start leaves the rest of the wording free.
    struct Case {
        Json args;
        const char* error_start;
    };
    // Rows after the first carry a url, so the missing key can't hide the fault under test. The
    // limits are tried just outside the range: 0 lies one below the minimum, and (1 << 30) + 1 =
    // 1073741825 one above the maximum. The rows share the id x, so a refused fetch must not leave
    // its id taken.
    for (const auto& c : {
             Case { { { "rid", "x" } }, "command plugin:http|fetch missing required key url" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "headers", Json::array({ 1 }) } },
                 "invalid args `headers`" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "bodyBase64", "!!" } }, "invalid args `bodyBase64`" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "timeout", -1 } }, "invalid args `timeout`" },
             Case { { { "rid", "x" }, { "url", "file:///etc/passwd" } }, "HTTP request failed: " },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "maxBodyBytes", 0 } },
                 "invalid args `maxBodyBytes` for command `plugin:http|fetch`: expected a whole number from 1 to 1073741824" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "maxBodyBytes", (1 << 30) + 1 } },
                 "invalid args `maxBodyBytes` for command `plugin:http|fetch`: expected a whole number from 1 to 1073741824" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "maxBodyBytes", -1 } }, "invalid args `maxBodyBytes`" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "maxBodyBytes", 1.5 } }, "invalid args `maxBodyBytes`" },
             Case { { { "rid", "x" }, { "url", "http://127.0.0.1/" }, { "maxBodyBytes", "64" } }, "invalid args `maxBodyBytes`" },
         }) {
        auto answer = harness.call("plugin:http|fetch", c.args);
        ASSERT_FALSE(answer) << c.args.dump();
        EXPECT_TRUE(answer.error().message.starts_with(c.error_start)) << answer.error().message;
    }
}

TEST_F(HttpServiceTest, BodiesStopAtThePagesLimitOrAtTheDefault)
{
    // Answers with as many bytes as the query asks for, so bytes=65537 gives a body of 65537
    // letters. A path without a numeric bytes value would make the handler throw.
    server.route("/sized", [](const fakes::FakeRequest& request) {
        return fakes::FakeResponse { .body = std::string(std::stoul(request.query.at("bytes")), 'b') };
    });
    // The limit is inclusive: 65536 bytes pass under a limit of 65536, while the first row below
    // fails with one byte more.
    auto fits = harness.call("plugin:http|fetch", fetch_args("/sized?bytes=65536", { { "maxBodyBytes", 65536 } }));
    ASSERT_TRUE(fits) << fits.error().message;
    EXPECT_EQ(fits.value()["body"].get<std::string>().size(), 65536u);

    struct Case {
        std::string path;
        Json extra;
        const char* limit;
    };
    // The error shows the limit in binary units, 65536 / 1024 = 64 KiB. The last row sets no
    // limit, so the default of 64 MiB has to stop the body.
    const Case cases[] = {
        { "/sized?bytes=65537", { { "maxBodyBytes", 65536 } }, "64 KiB" },
        { "/endless", { { "maxBodyBytes", 65536 } }, "64 KiB" },
        { "/endless", Json::object(), "64 MiB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.extra.dump());
        auto answer = harness.call("plugin:http|fetch", fetch_args(c.path, c.extra));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, fmt::format("HTTP request failed: Response body exceeds the limit of {}", c.limit));
    }

    // A streamed body counts as well: the page gets the bytes up to the limit, then the error.
    auto page = std::make_shared<testing::RecordingPage>();
    // With a channel the call succeeds once the head is there, so a limit passed later can only be
    // reported through the channel.
    auto head = harness.call("plugin:http|fetch", fetch_args("/endless", { { "channel", "__CHANNEL__:5" }, { "maxBodyBytes", 65536 } }), page);
    ASSERT_TRUE(head) << head.error().message;
    // Body data arrives as bytes and the closing message as JSON, so a last delivery that isn't
    // bytes marks the end. The empty check must come first, because back() on an empty vector is
    // undefined.
    harness.main_thread.drain_until([&] { return !page->deliveries.empty() && !page->deliveries.back().bytes; });
    ASSERT_FALSE(page->deliveries.empty());
    std::size_t streamed = 0;
    for (const auto& delivery : page->deliveries) {
        if (delivery.bytes)
            streamed += delivery.text.size();
    }
    EXPECT_LE(streamed, 65536u);
    EXPECT_EQ(Json::parse(page->deliveries.back().text),
        Json({ { "error", "HTTP request failed: Response body exceeds the limit of 64 KiB" } }));
}

TEST_F(HttpServiceTest, APublicOnlyFetchReachesOnlyTheDeclaredTestHosts)
{
    FakeHttpServer outside;
    testing::ServiceHarness declared;
    register_http_service(declared.dispatcher,
        std::make_shared<HttpState>(nullptr, net::parse_public_exceptions(fmt::format("127.0.0.1:{}", outside.port()))));
    auto reached = declared.call("plugin:http|fetch", { { "rid", "a" }, { "url", outside.url("/status/200") }, { "publicOnly", true } });
    ASSERT_TRUE(reached) << reached.error().message;
    EXPECT_EQ(reached.value()["status"], 200);

    // The first service refuses because its exception names the other port, the second because it
    // has no exceptions. Each has its own state, so they can share the id b.
    for (auto* service : { &declared, &harness }) {
        auto refused = service->call("plugin:http|fetch", { { "rid", "b" }, { "url", server.url("/status/200") }, { "publicOnly", true } });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "HTTP request failed: 127.0.0.1 is not a public address");
    }
    // The refusal must come before a request is sent, so the server's log stays empty.
    EXPECT_TRUE(server.requests().empty());
    auto bad = harness.call("plugin:http|fetch", fetch_args("/status/200", { { "publicOnly", "yes" } }));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("invalid args `publicOnly`")) << bad.error().message;
}

TEST_F(HttpServiceTest, StreamsTheBodyThroughTheChannelAfterTheHead)
{
    auto page = std::make_shared<testing::RecordingPage>();
    // Three chunks and the end message make four deliveries when each chunk travels alone. The
    // check for at least three lets two chunks merge but fails if the whole body arrives as one.
    auto answer = harness.call("plugin:http|fetch",
        fetch_args("/slow?chunks=3&delay_ms=150", { { "channel", "__CHANNEL__:7" } }), page);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["status"], 200);
    EXPECT_FALSE(answer.value().contains("body"));

    // The bytes test must precede the parse, since a body chunk isn't JSON. An error message would
    // not satisfy this condition; it waits for the end message alone.
    harness.main_thread.drain_until([&] {
        return !page->deliveries.empty() && !page->deliveries.back().bytes
            && Json::parse(page->deliveries.back().text).contains("end");
    });
    std::string streamed;
    for (const auto& delivery : page->deliveries) {
        // The delivery id is the number after the colon in the channel argument.
        EXPECT_EQ(delivery.id, 7);
        if (delivery.bytes)
            streamed += delivery.text;
    }
    EXPECT_EQ(streamed, "chunk 0\nchunk 1\nchunk 2\n");
    // Slow chunks are not held back until the end.
    EXPECT_GE(page->deliveries.size(), 3u);
    EXPECT_EQ(page->deliveries.back().text, R"({"end":true})");
}

TEST_F(HttpServiceTest, AStreamCancelledAfterItsHeadEndsWithAnError)
{
    auto page = std::make_shared<testing::RecordingPage>();
    auto args = fetch_args("/stall", { { "channel", "__CHANNEL__:3" } });
    // Here the server sends the head and then stalls, so the call returns while the body is still
    // open. The cancel that follows has no answer left to fail and must show up as the last
    // channel message.
    auto answer = harness.call("plugin:http|fetch", args, page);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(harness.call("plugin:http|fetch_cancel", { { "rid", args["rid"] } }));
    harness.main_thread.drain_until([&] { return !page->deliveries.empty() && !page->deliveries.back().bytes; });
    ASSERT_FALSE(page->deliveries.empty());
    EXPECT_EQ(Json::parse(page->deliveries.back().text), Json({ { "error", net::texts::CANCELLED } }));
}

}
}
