#include "db/connection.h"
#include "core/log.h"
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_xtream_server.h"
#include "sync_provider/command_caller.h"
#include "sync_provider/m3u_ids.h"
#include "sync_provider/sync.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <thread>

namespace kemra::sync_provider {
namespace {

using namespace std::chrono_literals;

// Every line the sync and the writers log during one test.
struct CapturedLog : testing::CapturedLog {
    CapturedLog()
        : testing::CapturedLog({ "kemra::sync_provider", "kemra::db_bulk_ops", "kemra::db" })
    {
    }
};

class SyncTest : public ::testing::Test {
protected:
    SyncTest()
    {
        http.route("/list.m3u", [this](const fakes::FakeRequest&) {
            std::lock_guard lock(mutex);
            return playlist;
        });
    }

    void serve_playlist(std::string body, int status = 200, std::string content_type = "audio/x-mpegurl")
    {
        std::lock_guard lock(mutex);
        playlist = fakes::FakeResponse {};
        playlist.status = status;
        playlist.body = std::move(body);
        playlist.headers.emplace_back("Content-Type", std::move(content_type));
    }

    Result<M3uSyncResult> sync_playlist(std::optional<std::string> user_agent = std::nullopt, std::string path = "/list.m3u")
    {
        return sync_m3u(*database.db, { "S", http.url(path), std::move(user_agent) }, options);
    }

    XtreamSyncRequest xtream_request(const fakes::FakeXtreamServer& server, std::string password = "pass")
    {
        return { "X", server.base_url(), "user", std::move(password), std::nullopt };
    }

    kemra::testing::TestDatabase database;
    fakes::FakeHttpServer http;
    std::mutex mutex;
    fakes::FakeResponse playlist;
    ProviderHttpOptions options { .connect_timeout = 2s, .total_timeout = 2s, .stall_limit = 1s };
};

fakes::FakeXtreamAccount fixture_account(std::string password = "pass")
{
    fakes::FakeXtreamAccount account;
    account.password = std::move(password);
    account.live_categories = kemra::testing::read_fixture("sync/live_categories.json");
    account.live_streams = kemra::testing::read_fixture("sync/live_streams.json");
    return account;
}

TEST_F(SyncTest, PlaylistFillsCategoriesChannelsAndLinks)
{
    CapturedLog log;
    serve_playlist(kemra::testing::read_fixture("sync/basic.m3u"));
    auto result = sync_playlist().release_value();
    EXPECT_EQ(result.categories.inserted, 4u);
    EXPECT_EQ(result.channels.inserted, 14u);
    EXPECT_EQ(result.epg_url, "http://guide.example/second.xml");
    ASSERT_EQ(result.parsed_channel_ids.size(), 14u);
    EXPECT_EQ(result.parsed_channel_ids.front(), "S_bbc1.uk");
    EXPECT_EQ(result.parsed_category_ids, (std::vector<std::string> { "S_news", "S_uncategorized", "S_sport--live", "S_ümlaut-tv" }));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels WHERE source_id = 'S'"), 14);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories WHERE source_id = 'S'"), 4);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channel_categories WHERE source_id = 'S'"), 14);
    EXPECT_EQ(database.text("SELECT catchup_type || '|' || catchup_days || '|' || tv_archive FROM channels WHERE stream_id = 'S_bbc1.uk'"),
        "append|7|1");

    // A second sync of the same playlist updates the same rows and logs the same numbers.
    auto again = sync_playlist().release_value();
    EXPECT_EQ(again.channels.updated, 14u);
    EXPECT_EQ(again.parsed_channel_ids, result.parsed_channel_ids);
    auto text = log.text();
    auto line = std::string("[M3U Sync] Competed successfully: 4 categories, 14 channels");
    EXPECT_NE(text.find(line), text.rfind(line));
    EXPECT_NE(text.find("[M3U Sync] Starting native sync for S"), std::string::npos);

    Json json = again;
    EXPECT_EQ(json["epg_url"], "http://guide.example/second.xml");
    EXPECT_EQ(json["channels"]["updated"], 14);
}

TEST_F(SyncTest, LegacyPlaylistsServedWithoutCharsetKeepTheirNames)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "sync/cyrillic_cp1251.m3u", "windows-1251", "Первый канал|Россия 24|Матч ТВ|Карусель|Дом кино Премиум|Муз-ТВ" },
        { "sync/cyrillic_koi8r.m3u", "KOI8-R", "Первый канал|Россия 24|Матч ТВ|Карусель|Дом кино Премиум|Муз-ТВ" },
        { "sync/western_cp1252.m3u", "windows-1252",
            "TF1 Séries Films|France 2|France 3 Côte d’Azur|Arte – Cinéma|Ushuaïa TV|L’Équipe|Gulli Télé" },
    };
    for (const auto& [fixture, encoding, names] : cases) {
        SCOPED_TRACE(fixture);
        CapturedLog log;
        serve_playlist(kemra::testing::read_fixture(fixture));
        ASSERT_TRUE(sync_playlist());
        EXPECT_EQ(database.text("SELECT group_concat(name, '|') FROM (SELECT name FROM channels WHERE source_id = 'S' "
                                "ORDER BY provider_order)"),
            names);
        EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories WHERE source_id = 'S'"), 5);
        auto warning = fmt::format("[M3U Sync] The playlist names no character set and is not UTF-8; read as {}", encoding);
        auto text = log.text();
        EXPECT_NE(text.find(warning), std::string::npos) << text;
        EXPECT_EQ(text.find("not UTF-8"), text.rfind("not UTF-8"));
        database.exec("DELETE FROM channels; DELETE FROM categories; DELETE FROM channel_categories");
    }

    // A declared charset is followed and nothing is detected.
    CapturedLog log;
    serve_playlist(kemra::testing::read_fixture("sync/cyrillic_koi8r.m3u"), 200, "audio/x-mpegurl; charset=koi8-r");
    ASSERT_TRUE(sync_playlist());
    EXPECT_EQ(database.text("SELECT name FROM channels WHERE source_id = 'S' AND provider_order = 0"), "Первый канал");
    EXPECT_EQ(log.text().find("not UTF-8"), std::string::npos);
}

TEST_F(SyncTest, UserAgentIsTheSourcesUnlessBlank)
{
    serve_playlist("#EXTM3U\n");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        { std::nullopt, "VLC/3.0.18 LibVLC/3.0.18" },
        { "", "VLC/3.0.18 LibVLC/3.0.18" },
        { " \t ", "VLC/3.0.18 LibVLC/3.0.18" },
        // Sent untrimmed; the receiving HTTP parser drops the leading blanks of any header value.
        { "  Custom/1.0 ", "Custom/1.0 " },
    };
    for (const auto& [agent, sent] : cases) {
        ASSERT_TRUE(sync_playlist(agent)) << sent;
        EXPECT_EQ(http.requests().back().header("User-Agent"), sent);
    }
    auto refused = sync_playlist("bad\r\nInjected: 1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "HTTP request failed: invalid value for header `User-Agent`");
}

TEST_F(SyncTest, PlaylistFailuresAreErrorsAndWriteNothing)
{
    CapturedLog log;
    struct Case {
        std::function<void()> setup;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        { [&] { serve_playlist("gone", 404); }, "/list.m3u", "HTTP error from M3U URL: HTTP status client error (404 Not Found)" },
        { [&] { serve_playlist("down", 503); }, "/list.m3u", "HTTP error from M3U URL: HTTP status server error (503 Service Unavailable)" },
        { [&] { serve_playlist(kemra::testing::read_fixture("sync/not_a_playlist.html"), 200, "text/html"); }, "/list.m3u",
            "Invalid M3U content: the answer is not a playlist" },
        { [&] { serve_playlist(" \r\n"); }, "/list.m3u", "Invalid M3U content: the answer is empty" },
        { [] {}, "/stall", "Failed to read M3U content: " },
        { [] {}, "/stall-head", "Failed to connect to M3U URL: " },
    };
    for (const auto& c : cases) {
        c.setup();
        auto result = sync_playlist(std::nullopt, c.path);
        ASSERT_FALSE(result) << c.error;
        EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
        EXPECT_NE(log.text().find("[M3U Sync] " + result.error().message), std::string::npos);
    }
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 0);

    // Nothing listens on this port: the cause names neither the address's credentials nor its query.
    auto refused = sync_m3u(*database.db, { "S", "http://alice:hunter2@127.0.0.1:1/get.php?username=alice&password=hunter2", {} }, options);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("Failed to connect to M3U URL: ")) << refused.error().message;
    EXPECT_EQ(refused.error().message.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
}

TEST_F(SyncTest, XtreamAccountFillsTheLibrary)
{
    const std::string password = "p@ss/w&rd?";
    fakes::FakeXtreamServer server(fixture_account(password));
    auto request = xtream_request(server, password);
    request.base_url += "///";
    auto result = sync_xtream(*database.db, request, options);
    ASSERT_TRUE(result) << result.error().message;

    EXPECT_EQ(result.value().parsed_category_ids, (std::vector<std::string> { "X_1", "X_2", "X_3" }));
    EXPECT_EQ(result.value().parsed_channel_ids,
        (std::vector<std::string> { "X_101", "X_102", "X_12.5", "X_104", "X_105", "X_106", "X_106" }));
    EXPECT_EQ(result.value().categories.inserted, 3u);
    EXPECT_EQ(result.value().channels.inserted, 6u);
    EXPECT_EQ(result.value().channels.updated, 1u); // the repeated id

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/player_api.php");
    EXPECT_EQ(requests[0].query.at("action"), "get_live_categories");
    EXPECT_EQ(requests[0].query.at("password"), password); // arrived whole: it was percent-encoded
    EXPECT_EQ(requests[1].query.at("action"), "get_live_streams");

    EXPECT_EQ(database.text("SELECT category_name || '|' || IFNULL(parent_id, 'null') || '|' || display_order FROM categories WHERE category_id = 'X_1'"),
        "News|0|0");
    EXPECT_EQ(database.text("SELECT direct_url FROM channels WHERE stream_id = 'X_101'"),
        server.base_url() + "/live/user/p%40ss%2Fw%26rd%3F/101.ts");
    struct Row {
        const char* id;
        const char* values;
    };
    const Row rows[] = {
        { "X_101", "News One|1|[\"X_1\"]|1|0|101|news1.example" },
        { "X_102", "Sport Text Id|7|[\"X_2\"]|0|1|102|" },
        { "X_12.5", "Fraction Id|-3|[]||3|12.5|" },
        { "X_104", "No Category||[]||4|104|" },
        { "X_105", "Zero Category||[\"X_0\"]||5|105|" },
        { "X_106", "Duplicate second||[\"X_3\"]||7|106|" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(database.text(fmt::format("SELECT name || '|' || IFNULL(channel_num, '') || '|' || category_ids || '|' || IFNULL(tv_archive, '')"
                                            " || '|' || provider_order || '|' || xtream_stream_id || '|' || IFNULL(epg_channel_id, '')"
                                            " FROM channels WHERE stream_id = '{}'", row.id)),
            row.values)
            << row.id;
    }
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channel_categories WHERE source_id = 'X'"), 4);
    EXPECT_EQ(database.text("SELECT IFNULL(tv_archive_duration, 'null') FROM channels WHERE stream_id = 'X_101'"), "null");
}

TEST_F(SyncTest, XtreamFailuresWriteNothing)
{
    CapturedLog log;
    fakes::FakeXtreamServer server(fixture_account());
    struct Case {
        std::function<void(fakes::FakeXtreamAccount&)> change;
        std::string password;
        std::string error;
        std::string logged;
    };
    const Case cases[] = {
        { [](auto& a) { a.live_streams_status = 404; }, "pass", "HTTP error from Xtream streams: HTTP status client error (404 Not Found)", "" },
        { [](auto& a) { a.live_categories_status = 500; }, "pass", "HTTP error from Xtream categories: HTTP status server error (500 Internal Server Error)", "" },
        { [](auto&) {}, "wrong", "error decoding response body: invalid type: map, expected a sequence", "[Xtream Sync] Failed to parse categories: " },
        { [](auto& a) { a.live_streams = ""; }, "pass", "error decoding response body: ", "[Xtream Sync] Failed to parse streams: " },
        { [](auto& a) { a.live_streams = "<html>maintenance</html>"; }, "pass", "error decoding response body: ", "[Xtream Sync] Failed to parse streams: " },
        { [](auto& a) { a.live_streams = R"([{"stream_id": 1, "name": "A", "tv_archive": "1"}])"; }, "pass",
            "error decoding response body: invalid type: string \"1\", expected i32", "[Xtream Sync] Failed to parse streams: " },
        { [](auto& a) { a.stall_streams = true; }, "pass", "error decoding response body: ", "[Xtream Sync] Failed to parse streams: " },
        { [](auto& a) { a.live_streams = R"([{"stream_id": 1x, "name": "A"}])"; }, "pass",
            "error decoding response body: Problem while parsing a number at line 1 column ", "[Xtream Sync] Failed to parse streams: " },
        { [](auto& a) { a.live_streams = R"([{"stream_id": 1, "name": "A", "junk": tru}])"; }, "pass",
            "error decoding response body: ", "[Xtream Sync] Failed to parse streams: " },
    };
    for (const auto& c : cases) {
        auto account = fixture_account();
        c.change(account);
        server.set_account(account);
        auto result = sync_xtream(*database.db, xtream_request(server, c.password), options);
        ASSERT_FALSE(result) << c.error;
        EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
        auto expected_line = (c.logged.empty() ? "[Xtream Sync] " : c.logged) + result.error().message;
        EXPECT_NE(log.text().find(expected_line), std::string::npos) << expected_line;
    }
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
}

TEST_F(SyncTest, ChannelWriteFailureKeepsTheCategories)
{
    fakes::FakeXtreamServer server(fixture_account());
    database.exec("CREATE TRIGGER refuse BEFORE INSERT ON channels BEGIN SELECT RAISE(ABORT, 'channel refused'); END");
    auto result = sync_xtream(*database.db, xtream_request(server), options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "channel refused");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM categories WHERE source_id = 'X'"), 3);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
}

TEST_F(SyncTest, WritesWaitOutAHeldLock)
{
    kemra::testing::TestDatabase busy({ .busy_timeout = 50ms, .record_sleeps = false });
    fakes::FakeXtreamServer server(fixture_account());
    auto holder = busy.raw_connection();
    ASSERT_TRUE(db::exec(holder.handle(), "BEGIN IMMEDIATE"));
    std::thread releaser([&] {
        std::this_thread::sleep_for(300ms);
        (void)db::exec(holder.handle(), "COMMIT");
    });
    auto result = sync_xtream(*busy.db, xtream_request(server), options);
    releaser.join();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(busy.count("SELECT COUNT(*) FROM channels"), 6);
}

TEST_F(SyncTest, NoPasswordReachesTheLog)
{
    CapturedLog log;
    const std::string password = "Secr3t-Pa55";
    fakes::FakeXtreamServer server(fixture_account(password));
    ASSERT_TRUE(sync_xtream(*database.db, xtream_request(server, password), options));
    auto account = fixture_account(password);
    account.live_streams_status = 502;
    server.set_account(account);
    auto failed = sync_xtream(*database.db, xtream_request(server, password), options);
    ASSERT_FALSE(failed);
    auto unreachable = sync_xtream(*database.db, { "X", "http://127.0.0.1:1", "user", password, {} }, options);
    ASSERT_FALSE(unreachable);
    for (const auto& text : { log.text(), failed.error().message, unreachable.error().message })
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_NE(log.text().find("[Xtream Sync] Competed successfully: 3 categories, 7 channels"), std::string::npos);
}

TEST_F(SyncTest, CommandsNeedTheStateBeforeTheyFetch)
{
    fakes::FakeXtreamServer server(fixture_account());
    CommandCaller call;
    Json xtream_args = { { "sourceId", "X" }, { "baseUrl", server.base_url() }, { "username", "user" }, { "password", "pass" },
        { "userAgent", nullptr } };

    auto early = call("sync_xtream_source", xtream_args);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message,
        "state not managed for field `state` on command `sync_xtream_source`. The state must be managed before the command is used");
    EXPECT_TRUE(server.requests().empty());

    call.app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database.db }));
    EXPECT_EQ(call("sync_m3u_source", { { "url", "http://x" } }).error().message, "command sync_m3u_source missing required key sourceId");
    EXPECT_EQ(call("sync_xtream_source", { { "sourceId", "X" }, { "baseUrl", 5 } }).error().message.substr(0, 49),
        "invalid args `baseUrl` for command `sync_xtream_s");

    auto answer = call("sync_xtream_source", xtream_args);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["parsed_category_ids"], Json::array({ "X_1", "X_2", "X_3" }));
    EXPECT_FALSE(answer.value().contains("epg_url"));

    serve_playlist("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nhttp://tv.example/a\n");
    auto m3u = call("sync_m3u_source", { { "sourceId", "S" }, { "url", http.url("/list.m3u") } });
    ASSERT_TRUE(m3u) << m3u.error().message;
    EXPECT_EQ(m3u.value()["parsed_channel_ids"], Json::array({ "S_a" }));
    EXPECT_EQ(m3u.value()["epg_url"], nullptr);
}

}
}
