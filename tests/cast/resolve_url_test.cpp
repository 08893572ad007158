// Castable addresses on the loopback HTTP server: redirects followed, the
// body never read, errors and logs without provider logins.
#include "cast/resolve_url.h"

#include "fakes/fake_http_server.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace kemra::cast {
namespace {

using fakes::FakeHttpServer;

bool starts_with(const std::string& text, std::string_view prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(CastResolveUrl, FinalAddresses)
{
    FakeHttpServer server;
    std::string base = server.url("");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    struct Case {
        std::string name;
        std::string url;
        std::string resolved; // empty: the call fails
    };
    const Case cases[] = {
        { "no redirect, bare host", base, base + "/" },
        { "three hops", server.url("/redirect/3"), server.url("/redirect/0") },
        { "eleven hops", server.url("/redirect/11"), "" },
        { "error status kept", server.url("/status/404"), server.url("/status/404") },
        { "endless body never read", server.url("/endless"), server.url("/endless") },
        { "redirect to ftp", server.url("/redirect-to?target=ftp://127.0.0.1/live.ts"), "" },
        { "not http", "file:///etc/passwd", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = cast_resolve_url(c.url, std::nullopt);
        if (c.resolved.empty()) {
            ASSERT_FALSE(resolved);
            EXPECT_TRUE(starts_with(resolved.error().message, "Failed to resolve URL: ")) << resolved.error().message;
        } else {
            ASSERT_TRUE(resolved) << resolved.error().message;
            EXPECT_EQ(resolved.value(), c.resolved);
        }
    }
}

TEST(CastResolveUrl, SilentServerEndsAtTheBound)
{
    FakeHttpServer server;
    auto resolved = cast_resolve_url(server.url("/stall-head"), std::nullopt, { .timeout = std::chrono::milliseconds(200) });
    ASSERT_FALSE(resolved);
    EXPECT_TRUE(starts_with(resolved.error().message, "Failed to resolve URL: ")) << resolved.error().message;
}

TEST(CastResolveUrl, UserAgent)
{
    struct Case {
        std::optional<std::string> given;
        std::string sent;
    };
    for (const auto& c : { Case { std::nullopt, "Mozilla/5.0 (compatible; Chromecast)" },
             Case { "", "Mozilla/5.0 (compatible; Chromecast)" }, Case { "VLC/3.0.20 LibVLC/3.0.20", "VLC/3.0.20 LibVLC/3.0.20" } }) {
        FakeHttpServer server;
        ASSERT_TRUE(cast_resolve_url(server.url("/redirect/1"), c.given));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests)
            EXPECT_EQ(request.header("User-Agent"), c.sent);
    }
}

TEST(CastResolveUrl, LoginsStayOutOfErrorsAndLogs)
{
    FakeHttpServer server;
    server.route("/live/alice/s3cret/7.ts", [&](const fakes::FakeRequest&) {
        fakes::FakeResponse response;
        response.status = 302;
        response.headers.emplace_back("Location", "ftp://alice:s3cret@127.0.0.1/live/alice/s3cret/7.ts");
        return response;
    });
    server.route("/movie/alice/s3cret/8.mp4", [](const fakes::FakeRequest&) { return fakes::FakeResponse {}; });
    kemra::testing::CapturedLog log({ "kemra::cast" });

    auto failed = cast_resolve_url(server.url("/live/alice/s3cret/7.ts"), std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.find("s3cret"), std::string::npos) << failed.error().message;

    auto resolved = cast_resolve_url(server.url("/movie/alice/s3cret/8.mp4"), std::nullopt);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved.value(), server.url("/movie/alice/s3cret/8.mp4"));
    EXPECT_NE(log.text().find("[Cast] Resolved URL: "), std::string::npos);
    EXPECT_EQ(log.text().find("s3cret"), std::string::npos) << log.text();
}

}
}
