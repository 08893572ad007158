/*
 * Exercises show tracking from end to end: a fake TVmaze serves episode lists, the code under test
 * fetches them into a test database, and the checks read that database back with SQL. Fetches are
 * set off by adding a show, by a sync pass with a given clock, by a direct watchlist request and
 * by a background refresh that runs on its own. Upcoming episodes can also be handed back for the
 * watchlist. Further tests cover the auto-sync setting, the commands, whose handlers need the DVR
 * state to be managed first, and the cleaning of log text.
 */
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "dvr/tv_shows.h"
#include "fakes/fake_http_server.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "shell/store.h"
#include "support/captured_log.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"
#include "tvmaze/background_sync.h"
#include "tvmaze/commands.h"
#include "tvmaze/tracked_shows.h"
#include "tvmaze/watchlist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace kemra::tvmaze {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

// 2025-03-10 12:00 UTC.
constexpr std::int64_t NOON_MS = 1'741'608'000'000;

// TVmaze with an episode list per show; a show without one answers 500 with a
// body that is not an episode list.
class FakeTvmaze {
public:
    void set(std::int64_t show, std::string list)
    {
        // The lock covers the map, which the route's handler reads while answering. The handler
        // looks the show up on each request, so a list set later replaces the earlier one, and an
        // erased one turns into a 500.
        route(show);
        std::lock_guard lock(mutex);
        episodes[show] = std::move(list);
    }
    void fail(std::int64_t show)
    {
        route(show);
        std::lock_guard lock(mutex);
        episodes.erase(show);
    }
    TvmazeEndpoint endpoint() const
    {
        TvmazeEndpoint endpoint;
        endpoint.base_url = server.url("");
        endpoint.total_timeout = std::chrono::seconds(5);
        return endpoint;
    }

    // Members are destroyed in reverse order, so the server goes first, while the mutex and the
    // map its handlers use still exist.
    std::mutex mutex;
    std::map<std::int64_t, std::string> episodes;
    FakeHttpServer server;

private:
    void route(std::int64_t show)
    {
        server.route(fmt::format("/shows/{}/episodes", show), [this, show](const FakeRequest&) {
            std::lock_guard lock(mutex);
            auto found = episodes.find(show);
            if (found == episodes.end())
                return FakeResponse { 500, {}, R"({"error": "down"})" };
            return FakeResponse { 200, { { "Content-Type", "application/json" } }, found->second };
        });
    }
};

class TvShows : public ::testing::Test {
protected:
    // The ids are sorted in the inner query and joined with commas, such as 10,11; without rows
    // group_concat gives NULL, which becomes an empty text.
    std::string episode_ids(std::int64_t show) const
    {
        return database.text(fmt::format("SELECT IFNULL(group_concat(tvmaze_episode_id), '') FROM "
                                         "(SELECT tvmaze_episode_id FROM tv_episodes WHERE tvmaze_id = {} ORDER BY 1)", show));
    }
    std::string last_synced(std::int64_t show) const
    {
        return database.text(fmt::format("SELECT IFNULL(last_synced, '') FROM tv_favorites WHERE tvmaze_id = {}", show));
    }
    // ASSERT_TRUE leaves only this helper when it fails, not the calling test. Running is the
    // default because sync passes leave ended shows alone.
    void track(std::int64_t id, const std::string& name, const std::string& status = "Running")
    {
        ASSERT_TRUE(dvr::add_favorite(db(), id, name, std::nullopt, std::nullopt, std::nullopt, status));
    }
    const dvr::DvrDatabase& db() const { return *database.db; }
    // The time stands still at now_ms and a pause is only written to sleeps, so a pass runs
    // without waiting and its pauses can be counted afterwards.
    PassClock clock_at(std::int64_t now_ms)
    {
        return PassClock { [now_ms] { return now_ms; }, [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); } };
    }

    testing::TestDatabase database;
    FakeTvmaze tvmaze;
    std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(TvShows, AddingAShowKeepsItsFirstRowAndReplacesItsEpisodes)
{
    tvmaze.set(1, R"([{"id": 10, "airdate": "2025-03-01"}, {"id": 11}])");
    NewTrackedShow show { 1, "First", std::string("poster"), std::string("NBC"), std::nullopt, std::string("Running") };
    ASSERT_TRUE(add_tv_favorite(db(), tvmaze.endpoint(), show));
    EXPECT_EQ(episode_ids(1), "10,11");

    // An old stamp makes the change visible; two adds in quick succession could otherwise leave
    // equal texts.
    database.exec("UPDATE tv_favorites SET last_synced = '2000-01-01 00:00:00' WHERE tvmaze_id = 1");
    tvmaze.set(1, R"([{"id": 12}])");
    // The second add differs in name, status and channel, yet the stored values win; the episode
    // list does come from the new fetch, so 12 replaces 10 and 11.
    NewTrackedShow again { 1, "Renamed", std::nullopt, std::nullopt, std::nullopt, std::string("Ended") };
    ASSERT_TRUE(add_tv_favorite(db(), tvmaze.endpoint(), again));
    auto shows = dvr::get_favorites(db()).value();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].show_name, "First");
    EXPECT_EQ(shows[0].status, "Running");
    EXPECT_EQ(shows[0].channel_name, "NBC");
    EXPECT_EQ(episode_ids(1), "12");
    EXPECT_NE(last_synced(1), "2000-01-01 00:00:00");

    // TVmaze down: the show is tracked, without episodes, and the call fails with the fetch's text.
    auto down = add_tv_favorite(db(), tvmaze.endpoint(), NewTrackedShow { 2, "Second", std::nullopt, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_EQ(down.error().message, "error decoding response body");
    EXPECT_EQ(dvr::get_favorites(db()).value().size(), 2u);
    EXPECT_EQ(episode_ids(2), "");
    // The new row has a sync time even though its fetch failed, so last_synced alone does not
    // prove that episodes arrived.
    EXPECT_NE(last_synced(2), "");
}

TEST_F(TvShows, AShowsChannelTakesTheAliasElseTheName)
{
    database.exec("INSERT INTO channels (stream_id, name, alias) VALUES ('s_1', 'BBC One', 'My BBC'), ('s_2', 'BBC Two', '')");
    track(1, "Show");
    struct Case {
        std::optional<std::string> channel_id;
        std::string expected_id;
        std::string expected_name;
    };
    // An empty alias counts as none, so s_2 gives BBC Two. The unknown s_9 keeps its id with a
    // null name, and nullopt clears both; it comes last so that there is an id to clear.
    for (const auto& c : { Case { "s_1", "s_1", "My BBC" }, Case { "s_2", "s_2", "BBC Two" }, Case { "s_9", "s_9", "<null>" },
             Case { std::nullopt, "<null>", "<null>" } }) {
        ASSERT_TRUE(set_show_channel(db(), 1, c.channel_id));
        EXPECT_EQ(database.text("SELECT IFNULL(channel_id, '<null>') || '|' || IFNULL(channel_name, '<null>') FROM tv_favorites"),
            c.expected_id + "|" + c.expected_name);
    }
    EXPECT_EQ(set_show_channel(db(), 2, std::string("s_1")).error().message, "Show not found in favorites");
}

// The page reads the same vectors: both sides must agree on what is upcoming.
TEST(TvShowUpcoming, FollowsTheSharedVectors)
{
    auto vectors = Json::parse(kemra::testing::read_fixture("tvshows/upcoming_vectors.json"));
    const std::int64_t now = vectors["now_ms"].get<std::int64_t>();
    ASSERT_EQ(now, NOON_MS);
    auto text = [](const Json& value) { return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>()); };
    // With no cases the loop would pass without checking a thing.
    ASSERT_FALSE(vectors["cases"].empty());
    for (const auto& c : vectors["cases"])
        EXPECT_EQ(is_upcoming(text(c["airdate"]), text(c["airstamp"]), now), c["upcoming"].get<bool>()) << c["why"].get<std::string>();
}

TEST_F(TvShows, ASyncRefreshesRunningShowsAndHandsOverUpcomingEpisodesOfAutoAddShows)
{
    EXPECT_EQ(sync_tvmaze_shows(db(), tvmaze.endpoint(), clock_at(NOON_MS)).value().synced_count, 0);

    database.exec("INSERT INTO channels (stream_id, name) VALUES ('c1', 'One')");
    track(1, "Auto");
    track(2, "Manual");
    track(3, "Down");
    track(4, "Over", "Ended");
    ASSERT_TRUE(set_show_channel(db(), 1, std::string("c1")));
    ASSERT_TRUE(dvr::update_watchlist_settings(db(), 1, dvr::ShowWatchlistSettings { true, false, 15, true, 45 }));
    // Show 3 gets an old episode and an old sync time before its fetch fails, so the checks can
    // tell kept data from rewritten data.
    ASSERT_TRUE(dvr::upsert_episodes(db(), 3, { EpisodeRow { 30 } }));
    database.exec("UPDATE tv_favorites SET last_synced = '2000-01-01 00:00:00' WHERE tvmaze_id = 3");
    // Seen from noon on 10 March, id 1 aired yesterday and id 4 has no date, so only 2 and 3 are
    // upcoming; all four are stored all the same.
    const std::string episodes = R"([{"id": 1, "airdate": "2025-03-09"}, {"id": 2, "airdate": "2025-03-10", "airtime": "23:00"},
        {"id": 3, "airdate": "2025-03-11", "name": "Tomorrow", "season": 2, "number": 5, "runtime": 60}, {"id": 4}])";
    tvmaze.set(1, episodes);
    // Episode 21 is upcoming too, but show 2 has auto-add off, so it must not turn up in
    // episodes_to_add.
    tvmaze.set(2, R"([{"id": 21, "airdate": "2025-03-11"}, {"id": 22}])");
    tvmaze.fail(3);

    auto first = sync_tvmaze_shows(db(), tvmaze.endpoint(), clock_at(NOON_MS));
    ASSERT_TRUE(first) << first.error().message;
    // Of the four shows, 1 and 2 count: 3 failed without failing the pass, and 4 has ended.
    EXPECT_EQ(first.value().synced_count, 2);
    EXPECT_EQ(first.value().watchlist_added_count, 2) << "tonight's episode and tomorrow's";
    ASSERT_EQ(first.value().episodes_to_add.size(), 2u);
    EXPECT_EQ(first.value().episodes_to_add[0].episode_id, 2);
    EXPECT_EQ(first.value().episodes_to_add[1], (WatchlistEpisode { 1, 3, "Auto", "Tomorrow", 2, 5, "2025-03-11",
        std::nullopt, std::nullopt, 60, "c1", false, 15, true, 45, "One" }));
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, SHOW_SPACING)) << "after every running show, a failed one too";
    EXPECT_EQ(episode_ids(1), "1,2,3,4");
    EXPECT_EQ(episode_ids(2), "21,22") << "refreshed though auto-add is off";
    EXPECT_EQ(episode_ids(3), "30") << "a failed fetch keeps the old episodes";
    EXPECT_EQ(last_synced(3), "2000-01-01 00:00:00");
    EXPECT_EQ(episode_ids(4), "");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM tv_watchlist_added_episodes"), 2);

    // The table keeps one row per episode while the handover repeats, so whoever takes
    // episodes_to_add must expect ones it has seen before.
    auto second = sync_tvmaze_shows(db(), tvmaze.endpoint(), clock_at(NOON_MS)).value();
    EXPECT_EQ(second.watchlist_added_count, 2) << "every pass hands the upcoming episodes over again";
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM tv_watchlist_added_episodes"), 2);
}

TEST_F(TvShows, AddingEpisodesToTheWatchlistIgnoresAutoAddAndNamesEndedShowsById)
{
    track(7, "Finished", "Ended");
    // Auto-add is off here, yet the episode is handed over: that switch governs sync passes, not
    // this direct request.
    ASSERT_TRUE(dvr::update_watchlist_settings(db(), 7, dvr::ShowWatchlistSettings { false, true, 9, false, 30 }));
    tvmaze.set(7, R"([{"id": 70, "airdate": "2025-03-12"}, {"id": 71, "airdate": "2025-03-01"}])");
    auto handed = add_show_episodes_to_watchlist(db(), tvmaze.endpoint(), 7, NOON_MS);
    ASSERT_TRUE(handed) << handed.error().message;
    ASSERT_EQ(handed.value().size(), 1u);
    // The stored name is Finished; the ended show goes out under a name made from its id instead.
    EXPECT_EQ(handed.value()[0].show_name, "Show 7");
    EXPECT_EQ(handed.value()[0].reminder_minutes, 9);
    EXPECT_EQ(handed.value()[0].channel_id, std::nullopt);
    EXPECT_EQ(handed.value()[0].channel_name, std::nullopt);
    // Episode 71 is past on 10 March, so it is stored but not handed over.
    EXPECT_EQ(episode_ids(7), "70,71");
    // Here a failed fetch fails the call, unlike in a sync pass, which still succeeds.
    tvmaze.fail(7);
    EXPECT_EQ(add_show_episodes_to_watchlist(db(), tvmaze.endpoint(), 7, NOON_MS).error().message, "error decoding response body");
}

TEST_F(TvShows, TheDailyRefreshWaitsItsIntervalRefreshesRunningShowsAndStopsAtOnce)
{
    track(1, "Fine");
    track(2, "Broken");
    tvmaze.set(1, R"([{"id": 5}])");
    // The capture is declared outside the block, so it is there before the refresh starts and
    // still holds the text once the refresh is gone.
    testing::CapturedLog log({ "kemra::tvmaze" }, spdlog::level::info);
    {
        TvShowRefresh refresh(database.db, tvmaze.endpoint(), RefreshTiming { std::chrono::milliseconds(20), std::chrono::milliseconds(1) });
        // Up to 500 waits of 10 ms give the refresh about five seconds, and the loop ends as soon
        // as the closing line is logged.
        for (int i = 0; i < 500 && log.text().find("Done. Refreshed 1 shows.") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto text = log.text();
    EXPECT_NE(text.find("[TVMaze Sync] Starting 24h episode refresh..."), std::string::npos) << text;
    EXPECT_NE(text.find("[TVMaze Sync] Refreshed: Fine"), std::string::npos) << text;
    EXPECT_NE(text.find("[TVMaze Sync] Error for Broken: error decoding response body"), std::string::npos) << text;
    EXPECT_NE(text.find("[TVMaze Sync] Done. Refreshed 1 shows."), std::string::npos) << text;
    EXPECT_EQ(episode_ids(1), "5");

    tvmaze.fail(1);
    // A separate capture, since the first already holds a finished cycle. A cycle in which no show
    // could be fetched still ends with its closing line, counting 0.
    testing::CapturedLog quiet({ "kemra::tvmaze" }, spdlog::level::info);
    {
        TvShowRefresh refresh(database.db, tvmaze.endpoint(), RefreshTiming { std::chrono::milliseconds(1), std::chrono::milliseconds(1) });
        for (int i = 0; i < 500 && quiet.text().find("Refreshed 0 shows.") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(quiet.text().find("[TVMaze Sync] Done. Refreshed 0 shows."), std::string::npos) << quiet.text();

    // A day-long wait ends as soon as the refresh goes.
    TvShowRefresh idle(database.db, tvmaze.endpoint());
}

TEST_F(TvShows, TheDailyRefreshAsksTheAutoSyncToggleAtEachCycle)
{
    track(1, "Fine");
    tvmaze.set(1, R"([{"id": 5}])");
    // Atomic because the refresh calls back while this thread is polling; declared before refresh,
    // so they are still there when it is destroyed.
    std::atomic<bool> wanted = false;
    std::atomic<int> asked = 0;
    testing::CapturedLog log({ "kemra::tvmaze" }, spdlog::level::info);
    TvShowRefresh refresh(database.db, tvmaze.endpoint(), RefreshTiming { std::chrono::milliseconds(1), std::chrono::milliseconds(1) },
        [&] {
            ++asked;
            return wanted.load();
        });
    // A third question means earlier cycles have passed with the switch off, enough to show that
    // nothing was fetched.
    for (int i = 0; i < 500 && asked < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(asked.load(), 3);
    EXPECT_EQ(log.text().find("Starting 24h episode refresh"), std::string::npos) << "off: cycles pass without a refresh";
    EXPECT_EQ(episode_ids(1), "");

    wanted = true;
    for (int i = 0; i < 500 && log.text().find("Done. Refreshed 1 shows.") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(log.text().find("[TVMaze Sync] Done. Refreshed 1 shows."), std::string::npos) << "turned on, the next cycle refreshes";
    EXPECT_EQ(episode_ids(1), "5");
}

TEST(TvShowAutoSync, TheToggleIsReadFromTheSettingsStoreAsItIsNow)
{
    // Declared first so that the folder outlives the app whose paths lie in it.
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.data = folder.path();
    paths.logs = folder / "logs";
    paths.cache = folder / "cache";
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);
    EXPECT_TRUE(tv_calendar_auto_sync(app)) << "nothing stored yet";
    struct Case {
        const char* store;
        bool wanted;
    };
    // The page changes the setting through the same store while the program runs.
    auto store = app.stores().open(settings::SETTINGS_STORE_FILE);
    ASSERT_TRUE(store);
    // Only a JSON false switches the sync off; the text "false" and a missing key both leave it
    // on.
    for (const auto& c : { Case { R"({"tvCalendarAutoSync":false})", false }, Case { R"({"tvCalendarAutoSync":true})", true },
             Case { R"({"tvCalendarAutoSync":"false"})", true }, Case { "{}", true } }) {
        store.value()->set("settings", Json::parse(c.store));
        EXPECT_EQ(tv_calendar_auto_sync(app), c.wanted) << c.store;
    }
}

TEST_F(TvShows, CommandsWaitForTheDvrStateAndStartTheRefreshOnce)
{
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(platform::AppPaths::from_environment(), main_thread, 1);
    std::map<std::string, shell::Handler> handlers;
    for (auto& binding : commands())
        handlers[binding.name] = binding.handler;
    EXPECT_EQ(handlers.size(), 13u);
    auto answer = kemra::testing::call_handler(app, handlers.at("get_tracked_shows"), "get_tracked_shows", Json::object());
    EXPECT_EQ(answer.error().message,
        "state not managed for field `state` on command `get_tracked_shows`. The state must be managed before the command is used");

    app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database.db }));
    // The insert names only three columns and forces NULL into the reminder minutes; the reply
    // still says 5.
    database.exec("INSERT INTO tv_favorites (tvmaze_id, show_name, watchlist_reminder_minutes) VALUES (3, 'Nulls', NULL)");
    auto shows = kemra::testing::call_handler(app, handlers.at("get_tracked_shows"), "get_tracked_shows", Json::object());
    ASSERT_TRUE(shows) << shows.error().message;
    EXPECT_EQ(shows.value(), Json::parse(R"([{"tvmaze_id": 3, "show_name": "Nulls", "show_image": null, "channel_name": null,
        "channel_id": null, "status": null, "last_synced": null, "auto_add_to_watchlist": false, "watchlist_reminder_enabled": true,
        "watchlist_reminder_minutes": 5, "watchlist_autoswitch_enabled": false, "watchlist_autoswitch_seconds": 30}])"));
    // Show 99 is not tracked and gets the default settings, not an error.
    auto settings = kemra::testing::call_handler(app, handlers.at("get_show_watchlist_settings"), "get_show_watchlist_settings",
        Json { { "tvmazeId", 99 } });
    EXPECT_EQ(settings.value(), Json::parse(R"({"auto_add_to_watchlist": false, "watchlist_reminder_enabled": true,
        "watchlist_reminder_minutes": 5, "watchlist_autoswitch_enabled": false, "watchlist_autoswitch_seconds": 30})"));
    auto cleared = kemra::testing::call_handler(app, handlers.at("clear_show_watchlist_tracking"), "clear_show_watchlist_tracking",
        Json { { "tvmazeId", 3 } });
    EXPECT_EQ(cleared.value(), 0);

    // The first call starts the refresh and says true; a repeated call says false.
    EXPECT_TRUE(start_tvmaze_background_sync(app, database.db));
    EXPECT_FALSE(start_tvmaze_background_sync(app, database.db));
}

TEST(TvShowLogs, ControlCharactersAreLeftOut)
{
    // Newline, escape, tab and DEL go; the printable rest of the colour sequence, [31m, stays as
    // plain text.
    EXPECT_EQ(loggable("Line\nbreak\x1b[31m\tand\x7f"), "Linebreak[31mand");
}

}
}
