#include "jellyfin_test_support.h"

#include "fakes/fake_http_server.h"
#include "jellyfin_web/session_reporter.h"
#include "jellyfin_web/text_helpers.h"

#include <thread>

namespace kemra::jellyfin_web::test {
namespace {

using namespace std::chrono_literals;

TEST(PlayUrls, YieldServerItemTokenAndStart)
{
    struct Case {
        std::string url;
        std::optional<std::string> server;
        std::string item;
        std::string key;
        std::optional<std::string> source;
        std::uint64_t start;
    };
    const std::string id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
    for (const auto& c : std::vector<Case> {
             { "https://jf.example/jellyfin/Videos/" + id + "/stream?Static=true&mediaSourceId=m1&startTimeTicks=600000000&api_key=k%2F1",
                 "https://jf.example/jellyfin", "0a1b2c3d4e5f6789abcdef0123456789", "k/1", "m1", 600000000 },
             { "https://jf.example/media/Videos/proxy/Videos/" + id + "/stream", "https://jf.example/media/Videos/proxy",
                 "0a1b2c3d4e5f6789abcdef0123456789", "", std::nullopt, 0 },
             { "http://JF.example:8096/VIDEOS/abcdef12/stream.mkv?startTimeTicks=%2B5", "http://jf.example:8096", "abcdef12", "",
                 std::nullopt, 5 },
             { "https://jf.example:443/Audio/abcdef12/universal?api_key=a&api_key=b", "https://jf.example", "abcdef12", "a",
                 std::nullopt, 0 },
             { "http://[::1]:8096/Videos/abcdef12/stream?startTimeTicks=-5", "http://[::1]:8096", "abcdef12", "", std::nullopt, 0 },
             { "http://h/Videos/abcdef12/s?startTimeTicks=5x", "http://h", "abcdef12", "", std::nullopt, 0 },
             { "http://h/Videos/abcdef12/s?startTimeTicks=", "http://h", "abcdef12", "", std::nullopt, 0 },
             { "http://h/Videos/abcdef12/s?startTimeTicks=18446744073709551616", "http://h", "abcdef12", "", std::nullopt, 0 },
             { "http://h/Videos/abcdef1/stream", std::nullopt, "", "", std::nullopt, 0 },  // 7 characters
             { "http://h/Videos/abcdefg1/stream", std::nullopt, "", "", std::nullopt, 0 }, // a "g"
             { "file:///srv/Videos/abcdef12/stream", std::nullopt, "", "", std::nullopt, 0 },
             { "not a url", std::nullopt, "", "", std::nullopt, 0 },
         }) {
        auto parsed = parse_play_url(c.url);
        ASSERT_EQ(parsed.has_value(), c.server.has_value()) << c.url;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->server_url, *c.server) << c.url;
        EXPECT_EQ(parsed->item_id, c.item) << c.url;
        EXPECT_EQ(parsed->api_key, c.key) << c.url;
        EXPECT_EQ(parsed->media_source_id, c.source) << c.url;
        EXPECT_EQ(parsed->start_position_ticks, c.start) << c.url;
    }
}

TEST(ReportBodies, WriteTheirKeysInByteOrder)
{
    JellyfinPlaybackSession session;
    session.item_id = "i";
    session.play_session_id = "kemra-1";
    EXPECT_EQ(start_report_body(session).dump(),
        R"({"IsPaused":false,"ItemId":"i","MediaSourceId":"","PlayMethod":"DirectPlay","PlaySessionId":"kemra-1","PlaybackStartTimeTicks":0,"PositionTicks":0,"VolumeLevel":100})");
    EXPECT_EQ(progress_report_body(session, 7, "pause", true).dump(),
        R"({"EventName":"pause","IsPaused":true,"ItemId":"i","MediaSourceId":"","PlayMethod":"DirectPlay","PlaySessionId":"kemra-1","PlaybackStartTimeTicks":0,"PositionTicks":7})");
    EXPECT_EQ(stopped_report_body(session, 9).dump(),
        R"({"Failed":false,"ItemId":"i","MediaSourceId":"","PlaySessionId":"kemra-1","PositionTicks":9})");
    EXPECT_EQ(jellyfin_auth_header("tok", "den \"pc\""),
        R"(MediaBrowser Client="Kemra", Device="den 'pc'", Version="2.5.6", Token="tok")");
    EXPECT_EQ(seconds_to_ticks(-1), 0u);
    EXPECT_EQ(seconds_to_ticks(std::nan("")), 0u);
    EXPECT_EQ(seconds_to_ticks(1e300), UINT64_MAX);
    EXPECT_EQ(seconds_to_ticks(1.5), 15'000'000u);
}

class Session : public JellyfinFixture {
protected:
    fakes::FakeHttpServer server;
    std::chrono::steady_clock::time_point now { std::chrono::steady_clock::time_point() + 1000s };

    Session()
    {
        for (const char* path : { "/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped" })
            server.route(path, [](const fakes::FakeRequest&) { return fakes::FakeResponse { .status = 204 }; });
        state->clocks.monotonic = [this] { return now; };
        state->clocks.wall = [] { return std::chrono::system_clock::time_point(1'700'000'000'000ms); };
        state->clocks.sleep = [](std::chrono::milliseconds) { };
    }

    std::string play_url(const std::string& item) const
    {
        return server.url("/Videos/" + item + "/stream?Static=true&mediaSourceId=src&startTimeTicks=100&api_key=tok");
    }

    void status(Json payload) { on_jellyfin_mpv_status(app, *state, payload); }

    // Each report as "path EventName PositionTicks", once `count` have arrived.
    std::vector<std::string> reports(std::size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server.requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            auto body = Json::parse(r.body);
            out.push_back(fmt::format("{} {} {}", r.path, body.value("EventName", "-"), body["PositionTicks"].dump()));
        }
        return out;
    }
};

TEST_F(Session, FollowsThePlayerFromStartToEnd)
{
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    status({ { "playing", true }, { "position", 1.0 } });
    now += 7s;
    status({ { "playing", true }, { "position", 8.0 } }); // under 8 s: nothing
    now += 1s;
    status({ { "playing", true }, { "position", 9.0 } });
    status({ { "playing", false }, { "position", 9.5 } });
    status({ { "playing", true } }); // no position: the last one
    now += 10s;
    status({ { "eofReached", true }, { "coreIdle", true }, { "playing", false }, { "position", 0 } });
    status({ { "eofReached", true }, { "coreIdle", true }, { "playing", false } });
    EXPECT_EQ(reports(5), (std::vector<std::string> { "/Sessions/Playing - 100", "/Sessions/Playing/Progress timeupdate 90000000",
                              "/Sessions/Playing/Progress pause 95000000", "/Sessions/Playing/Progress unpause 95000000",
                              "/Sessions/Playing/Stopped - 95000000" }));

    auto first = server.requests().front();
    EXPECT_EQ(first.header("X-Emby-Token"), "tok");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Authorization"),
        fmt::format(R"(MediaBrowser Client="Kemra", Device="{}", Version="2.5.6", Token="tok")", [] {
            auto name = machine_name();
            std::replace(name.begin(), name.end(), '"', '\'');
            return name;
        }()));
    EXPECT_EQ(Json::parse(first.body)["PlaySessionId"], "kemra-1700000000000");
    EXPECT_EQ(Json::parse(first.body)["MediaSourceId"], "src");

    // One announced end: the main page and the embedded one.
    std::size_t ends = 0;
    for (const auto& e : emitted())
        ends += e.event == "jellyfin:playback-state" ? 1 : 0;
    EXPECT_EQ(ends, 1u);
    std::lock_guard lock(state->session_mutex);
    EXPECT_FALSE(state->playback_session); // removed by the event after the stop
}

TEST_F(Session, AnEndSoonAfterTheConfirmationIsNotAnnounced)
{
    auto view = open();
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    now += 3s;
    status({ { "eofReached", true }, { "coreIdle", true }, { "playing", false }, { "position", 2.0 } });
    EXPECT_EQ(reports(2).back(), "/Sessions/Playing/Stopped - 20000000");
    EXPECT_TRUE(emitted().empty());
    EXPECT_TRUE(view->scripts.empty());

    // The page's own notice after that sends no second stop but resets the page.
    run("jellyfin_embed_notify_playback_ended", { { "positionTicks", 5 }, { "targetItemId", " it's\\\"x " } });
    EXPECT_EQ(reports(2).size(), 2u);
    ASSERT_EQ(view->scripts.size(), 1u);
    EXPECT_EQ(view->scripts[0], R"(window.__kemraOnPlaybackEnded && window.__kemraOnPlaybackEnded("it's\\\"x");)");
}

TEST_F(Session, ASecondConfirmationStopsTheFirstItemFirst)
{
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    status({ { "playing", true }, { "position", 30.0 } });
    run("jellyfin_confirm_playback", { { "url", play_url("12345678") } });
    auto sent = reports(3);
    EXPECT_EQ(sent, (std::vector<std::string> { "/Sessions/Playing - 100", "/Sessions/Playing/Stopped - 300000000",
                        "/Sessions/Playing - 100" }));
    EXPECT_EQ(Json::parse(server.requests()[2].body)["ItemId"], "12345678");
}

TEST_F(Session, TheEndNoticeStopsAndCallsThePageBack)
{
    auto view = open();
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    run("jellyfin_embed_notify_playback_ended", { { "positionTicks", 42 } });
    EXPECT_EQ(reports(2).back(), "/Sessions/Playing/Stopped - 42");
    EXPECT_EQ(view->scripts.back(), "window.__kemraOnPlaybackEnded && window.__kemraOnPlaybackEnded();");
    // An end of file afterwards is not announced: the confirmation is cleared.
    now += 10s;
    status({ { "eofReached", true }, { "coreIdle", true }, { "playing", false } });
    EXPECT_TRUE(emitted().empty());
}

TEST_F(Session, TheStatusListenerComesOnceWithTheFirstOpen)
{
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    (void)app.emit("mpv-status", Json { { "playing", false }, { "position", 3.0 } });
    EXPECT_EQ(reports(1).size(), 1u); // no listener before an open
    open();
    open();
    (void)app.emit("mpv-status", Json { { "playing", false }, { "position", 3.0 } });
    EXPECT_EQ(reports(2).back(), "/Sessions/Playing/Progress pause 30000000");
    (void)app.emit("mpv-status", Json { { "playing", true }, { "position", 4.0 } });
    EXPECT_EQ(reports(3).size(), 3u);
    EXPECT_EQ(reports(3).back(), "/Sessions/Playing/Progress unpause 40000000");
}

TEST_F(Session, LogLinesMaskTokensAndUserInfo)
{
    open(true, "http://alice:s3cret@127.0.0.1:8096/web/");
    run("jellyfin_confirm_playback", { { "url", play_url("abcdef12") } });
    auto text = kemra::testing::read_text(paths().logs / "jellyfin.log");
    EXPECT_NE(text.find("Opening embedded webview: url=http://***@127.0.0.1:8096/web/, bounds=(10, 20, 640, 360), debug_logging=true"),
        std::string::npos);
    EXPECT_NE(text.find("Playback confirmed for URL: "), std::string::npos);
    EXPECT_NE(text.find("api_key=***"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("api_key=tok"), std::string::npos);
}

TEST_F(Session, AnUnreadableUrlReportsNothing)
{
    run("jellyfin_confirm_playback", { { "url", "http://127.0.0.1:1/web/index.html" } });
    std::lock_guard lock(state->session_mutex);
    EXPECT_FALSE(state->playback_session);
    EXPECT_TRUE(server.requests().empty());
}

}
}
