/*
 * Runs version comparison, update checks and package downloads against a fake HTTP server, with
 * real minisign signatures. A check reads the feed document and hands back a handle whose rid
 * names the offered update; the download step takes that rid, so the check has to come first. The
 * feed fixture supplies the folder, server, key and configuration, and the download fixture builds
 * on it with a signed package and a feed that points to it. Server routes are shared state and are
 * set before the updater call that needs them.
 */
#include "fakes/fake_http_server.h"
#include "support/temp_dir.h"
#include "updater/release_feed.h"
#include "updater/signing_tool.h"
#include "updater/updater.h"
#include "updater/version.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kemra::updater {
namespace {

using testing::mode_of;
using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

TEST(UpdateVersion, OrdersAsSemanticVersions)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Numbers compare as numbers, so 2.10.0 ranks above 2.9.9 and beta.10 above beta.2. A leading
    // v and build metadata after + do not change the order. A pre-release ranks below its release,
    // and a numeric identifier such as 1 below a textual one such as alpha.
    for (const auto& c : std::initializer_list<Case> {
             { "2.10.0", "2.9.9", 1 },
             { "v2.10.0", "2.9.9", 1 },
             { "2.5.6", "v2.5.6", 0 },
             { "2.5.6+build.7", "2.5.6", 0 },
             { "2.5.5", "2.5.6", -1 },
             { "3.0.0-beta.2", "3.0.0-beta.10", -1 },
             { "3.0.0-rc.1", "3.0.0", -1 },
             { "3.0.0-1", "3.0.0-alpha", -1 },
         }) {
        auto a = Version::parse(c.a);
        auto b = Version::parse(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        auto order = compare(*a, *b);
        EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.order) << c.a << " vs " << c.b;
    }
    // Exactly three numbers are required, without leading zeros (05) or gaps (2..6), and a hyphen
    // must be followed by an identifier.
    for (const char* bad : { "", "2.5", "2.5.6.1", "x2.5.6", "2.05.6", "2.5.6-", "2..6" })
        EXPECT_FALSE(Version::parse(bad)) << bad;
}

// The tests that use this document stop at check(), so nothing is fetched from the package address
// in it. Passing another platform yields a feed without an entry for linux-x86_64, which the check
// has to report as an error.
std::string feed(const std::string& version, const std::string& platform = "linux-x86_64")
{
    Json document { { "version", version }, { "notes", "## New\n- **Faster** start" },
        { "pub_date", "2026-12-01T10:00:00Z" },
        { "platforms", { { platform, { { "url", "http://127.0.0.1:1/kemra" }, { "signature", "c2ln" } } } } } };
    return document.dump();
}

class UpdaterFeedTest : public ::testing::Test {
protected:
    UpdaterConfig config(std::optional<std::string> key)
    {
        UpdaterConfig given;
        given.feed_base = server.url("/");
        given.current_version = "2.9.9";
        given.updates_folder = dir / "cache/updates";
        given.executable = dir / "bin/kemra";
        given.public_key = [key] { return key; };
        return given;
    }

    void serve_feed(FakeResponse response)
    {
        server.route("/releases/latest/download/latest.json", [response](const FakeRequest&) { return response; });
    }

    // The order of these members matters: key creates its files under dir, so dir must be
    // constructed first, and it is destroyed last.
    TempDir dir;
    FakeHttpServer server;
    testing::SigningKey key = testing::SigningKey::create(dir / "keys");
};

TEST_F(UpdaterFeedTest, ACheckOffersOnlyANewerReleaseAndFailsOnABrokenFeed)
{
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<std::string> version; // offered
        std::string error;                  // when the check fails
    };
    const std::vector<Case> cases {
        { "same", { 200, {}, feed("2.9.9") }, std::nullopt, "" },
        { "older", { 200, {}, feed("2.5.6") }, std::nullopt, "" },
        { "newer", { 200, {}, feed("3.0.0") }, "3.0.0", "" },
        { "tagged", { 200, {}, feed("v2.10.0") }, "2.10.0", "" },
        { "other platform", { 200, {}, feed("3.0.0", "windows-x86_64") }, std::nullopt, feed_texts::NO_PLATFORM },
        { "missing", { 404, {}, "not here" }, std::nullopt, "Update check failed: HTTP 404" },
        { "not json", { 200, {}, "<html>" }, std::nullopt, "Update feed is not a release document" },
    };
    for (const auto& c : cases) {
        serve_feed(c.response);
        Updater updater(config(key.public_base64));
        auto answer = updater.check();
        if (!c.error.empty()) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_TRUE(answer.error().message.starts_with(c.error)) << c.name << ": " << answer.error().message;
            continue;
        }
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
        // A null value means that the check worked and found nothing newer, which is different
        // from a failed check.
        if (!c.version) {
            EXPECT_TRUE(answer.value().is_null()) << c.name;
            continue;
        }
        const Json& handle = answer.value();
        EXPECT_EQ(handle["version"], *c.version) << c.name;
        EXPECT_EQ(handle["currentVersion"], "2.9.9");
        EXPECT_EQ(handle["date"], "2026-12-01T10:00:00Z");
        EXPECT_EQ(handle["body"], "## New\n- **Faster** start");
        EXPECT_EQ(handle["rid"].get<std::string>().size(), 32U);
    }
}

TEST_F(UpdaterFeedTest, WithoutFeedOrKeyEveryCheckFails)
{
    serve_feed({ 200, {}, feed("3.0.0") });
    auto no_feed = config(key.public_base64);
    no_feed.feed_base.clear();
    auto no_key = config(std::nullopt);
    for (auto* given : { &no_feed, &no_key }) {
        Updater updater(*given);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto answer = updater.check();
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message, given == &no_feed ? updater_texts::NO_FEED : updater_texts::NO_KEY);
        }
    }
    // Both refusals come before any traffic: although a newer release is being served, the server
    // saw no request.
    EXPECT_TRUE(server.requests().empty());
}

struct Download {
    std::vector<Json> events;
    Result<void> result;
    std::string rid;
};

class UpdaterDownloadTest : public UpdaterFeedTest {
protected:
    void SetUp() override
    {
        package = std::string(700'000, 'p');
        auto file = dir / "kemra.new";
        write_text(file, package);
        signature = key.sign(file);
    }

    // The signature stays that of the untouched package whichever route is given, which lets a
    // route serve other bytes under it.
    void offer(const std::string& package_route)
    {
        Json document { { "version", "3.0.0" },
            { "platforms",
                { { "linux-x86_64", { { "url", server.url(package_route) }, { "signature", signature } } } } } };
        serve_feed({ 200, {}, document.dump() });
    }

    Download run(Updater& updater)
    {
        Download outcome { {}, {}, {} };
        auto handle = updater.check();
        EXPECT_TRUE(handle && handle.value().is_object());
        outcome.rid = handle.value()["rid"];
        outcome.result = updater.download(outcome.rid, [&](const Json& event) { outcome.events.push_back(event); });
        return outcome;
    }

    std::string package;
    std::string signature;
};

std::size_t progress_total(const std::vector<Json>& events)
{
    std::size_t total = 0;
    for (const auto& event : events) {
        if (event["event"] == "Progress")
            total += event["data"]["chunkLength"].get<std::size_t>();
    }
    return total;
}

TEST_F(UpdaterDownloadTest, ADownloadReportsItsProgressAndKeepsOnlyAVerifiedPackage)
{
    server.route("/with-length", [&](const FakeRequest&) { return FakeResponse { 200, {}, package }; });
    // Seven chunks of 100,000 bytes go out without a declared length, so the total size is unknown
    // when the download starts.
    server.route("/without-length", [&](const FakeRequest&) {
        FakeResponse response;
        for (std::size_t at = 0; at < package.size(); at += 100'000)
            response.chunks.push_back(package.substr(at, 100'000));
        return response;
    });
    for (const char* route : { "/with-length", "/without-length" }) {
        offer(route);
        Updater updater(config(key.public_base64));
        auto outcome = run(updater);
        ASSERT_TRUE(outcome.result) << route << ": " << outcome.result.error().message;
        ASSERT_GE(outcome.events.size(), 3U);
        EXPECT_EQ(outcome.events.front()["event"], "Started");
        EXPECT_EQ(outcome.events.front()["data"].contains("contentLength"), route == std::string("/with-length"));
        if (route == std::string("/with-length")) {
            EXPECT_EQ(outcome.events.front()["data"]["contentLength"], package.size());
        }
        EXPECT_EQ(outcome.events.back()["event"], "Finished");
        EXPECT_EQ(progress_total(outcome.events), package.size()) << route;

        auto stored = dir / "cache/updates" / ("kemra-" + outcome.rid);
        EXPECT_EQ(read_text(stored), package);
        EXPECT_EQ(mode_of(stored), 0600U);
        EXPECT_EQ(mode_of(dir / "cache/updates"), 0700U);
        std::filesystem::remove(stored);
    }
}

TEST_F(UpdaterDownloadTest, AFailedDownloadLeavesNoFile)
{
    // The header promises 700,000 bytes, but the connection is reset after 1,000, so the failure
    // arrives in the middle of the body.
    server.route("/cut", [&](const FakeRequest&) {
        FakeResponse response { 200, { { "Content-Length", std::to_string(package.size()) } }, package.substr(0, 1000) };
        response.reset_after_body = true;
        return response;
    });
    server.route("/tampered", [&](const FakeRequest&) {
        // One byte of a copy changes from p to q. The length stays right, so it takes the
        // signature check to notice it.
        auto bytes = package;
        bytes[12] = 'q';
        return FakeResponse { 200, {}, bytes };
    });
    server.route("/gone", [](const FakeRequest&) { return FakeResponse { 410, {}, "gone" }; });
    struct Case {
        const char* route;
        std::string error;
    };
    for (const auto& c : std::initializer_list<Case> { { "/cut", "Update download failed: " },
             { "/tampered", "Update package does not match its signature" },
             { "/gone", "Update download failed: HTTP 410" } }) {
        offer(c.route);
        Updater updater(config(key.public_base64));
        auto outcome = run(updater);
        ASSERT_FALSE(outcome.result) << c.route;
        EXPECT_TRUE(outcome.result.error().message.starts_with(c.error)) << outcome.result.error().message;
        EXPECT_TRUE(names_in(dir / "cache/updates").empty()) << c.route;
        // The rid is still known after the failure, so install answers that the update was not
        // downloaded and not that the rid is unknown.
        auto install = updater.install(outcome.rid);
        ASSERT_FALSE(install);
        EXPECT_EQ(install.error().message, fmt::format(updater_texts::NOT_DOWNLOADED, outcome.rid));
    }
}

TEST_F(UpdaterDownloadTest, ASecondDownloadOfARunningUpdateIsRefused)
{
    std::promise<void> release;
    // A shared future can be copied into the route handler, and the handler holds back its
    // response until the promise is fulfilled.
    auto released = release.get_future().share();
    server.route("/slow", [&, released](const FakeRequest&) {
        released.wait();
        return FakeResponse { 200, {}, package };
    });
    offer("/slow");
    Updater updater(config(key.public_base64));
    auto rid = updater.check().value()["rid"].get<std::string>();
    // launch::async is required: a deferred task would start only at first.get(), and the wait
    // below for its request would never end.
    auto first = std::async(std::launch::async, [&] { return updater.download(rid, [](const Json&) {}); });
    // The first download holds the update from before its request is answered.
    while (server.requests().size() < 2)
        std::this_thread::yield();
    // Request one was the feed and request two is the package, so the first download is still
    // waiting for its response when this call is made.
    auto second = updater.download(rid, [](const Json&) {});
    // Released before the assertions, because a failing ASSERT leaves the test and the destructor
    // of first waits for its task, which would still be blocked on the handler.
    release.set_value();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, fmt::format(updater_texts::RUNNING, rid));
    auto finished = first.get();
    EXPECT_TRUE(finished) << finished.error().message;
}

}
}
