/*
 * Exercises the tables of tracked shows, their episodes and their watchlist marks through the
 * store functions, mostly on databases of both origins. Raw SQL plants values that the typed
 * functions could not pass in and reads back what they leave behind. The last test builds its own
 * database instead, because it needs a short busy timeout and a hook that runs between retries.
 */
#include "db/connection.h"
#include "dvr/store_origins.h"
#include "dvr/tv_shows.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

using TvShows = StoreTest;
KEMRA_BOTH_ORIGINS(TvShows);

// The id also gives the title and, modulo 100, the episode's number, so ids 101 and 201 have
// different titles but share the number 1.
EpisodeRow episode(std::int64_t id, std::optional<std::string> airdate, std::optional<std::string> airtime = std::nullopt)
{
    return EpisodeRow { id, "Ep " + std::to_string(id), std::move(airdate), std::move(airtime), std::nullopt, 1, id % 100, 60 };
}

// group_concat gives NULL over no rows; IFNULL turns that into an empty string, so a show without
// episodes compares equal to "".
std::string episode_ids(const testing::TestDatabase& database, std::int64_t show)
{
    return database.text(fmt::format(
        "SELECT IFNULL(group_concat(tvmaze_episode_id), '') FROM (SELECT tvmaze_episode_id FROM tv_episodes WHERE tvmaze_id = {} ORDER BY 1)", show));
}

TEST_P(TvShows, SecondAddKeepsTheFirstRowAndNewRowsReadWithTheTableDefaults)
{
    ASSERT_TRUE(add_favorite(db(), 1, "alpha", std::nullopt, std::string("One"), std::string("c1"), std::string("Running")));
    testing::CapturedLog log({ "kemra::dvr" }, spdlog::level::debug);
    // This add differs in name, image and status. The row is kept whole rather than merged: even
    // show_image, which was NULL, does not take the new value.
    ASSERT_TRUE(add_favorite(db(), 1, "Renamed", std::string("img"), std::nullopt, std::nullopt, std::string("Ended")));
    EXPECT_NE(log.text().find("[TVMaze DB] Insert affected 0 rows"), std::string::npos) << log.text();
    ASSERT_TRUE(add_favorite(db(), 2, "Zulu", std::nullopt, std::nullopt, std::nullopt, std::nullopt));

    auto shows = get_favorites(db());
    ASSERT_TRUE(shows) << shows.error().message;
    ASSERT_EQ(shows.value().size(), 2u);
    EXPECT_EQ(shows.value()[0].show_name, "Zulu"); // byte order: capitals first
    const auto& first = shows.value()[1];
    EXPECT_EQ(first.show_name, "alpha");
    EXPECT_EQ(first.status, "Running");
    EXPECT_EQ(first.channel_id, "c1");
    EXPECT_EQ(first.show_image, std::nullopt);
    ASSERT_TRUE(first.last_synced);
    EXPECT_EQ(first.last_synced->size(), 19u); // YYYY-MM-DD HH:MM:SS
    // The fields are auto-add, reminder on, reminder minutes, autoswitch on and autoswitch
    // seconds. Neither add sets them, so these values come from the table. An untracked show, such
    // as 3 below, reads as a successful empty optional.
    EXPECT_EQ(get_watchlist_settings(db(), 1).value(), (ShowWatchlistSettings { false, true, 5, false, 30 }));
    EXPECT_FALSE(get_watchlist_settings(db(), 3).value());
}

TEST_P(TvShows, NullWatchlistColumnsReadAsTheirDefaultsAndCountsKeepTheLow32Bits)
{
    database.exec("INSERT INTO tv_favorites (tvmaze_id, show_name, auto_add_to_watchlist, watchlist_reminder_enabled, "
                  "watchlist_reminder_minutes, watchlist_autoswitch_enabled, watchlist_autoswitch_seconds) "
                  "VALUES (1, 'Nulls', NULL, NULL, NULL, NULL, NULL), (2, 'Wide', 2, 0, 4294967306, -1, 12)");
    EXPECT_EQ(get_watchlist_settings(db(), 1).value(), (ShowWatchlistSettings { false, true, 5, false, 30 }));
    // 4294967306 is 2^32 + 10, so its low 32 bits leave 10 minutes. The flags count any nonzero
    // value as true, here 2 and -1.
    EXPECT_EQ(get_watchlist_settings(db(), 2).value(), (ShowWatchlistSettings { true, false, 10, true, 12 }));

    ASSERT_TRUE(update_watchlist_settings(db(), 1, ShowWatchlistSettings { true, false, 15, true, 45 }));
    EXPECT_EQ(get_watchlist_settings(db(), 1).value(), (ShowWatchlistSettings { true, false, 15, true, 45 }));
    // Updating a show that is not tracked still succeeds, unlike update_channel, which reports it
    // as an error.
    EXPECT_TRUE(update_watchlist_settings(db(), 9, ShowWatchlistSettings {}));

    // SQLite can keep 'five' as text in an integer column. One such row fails the whole list, show
    // 1 included, whereas a NULL would have read as its default.
    database.exec("UPDATE tv_favorites SET watchlist_reminder_minutes = 'five' WHERE tvmaze_id = 2");
    auto shows = get_favorites(db());
    ASSERT_FALSE(shows);
    EXPECT_EQ(shows.error().message, "Invalid column type Text at column watchlist_reminder_minutes: Integer expected");
}

TEST_P(TvShows, ADuplicateEpisodeIdKeepsTheShowsPreviousEpisodes)
{
    ASSERT_TRUE(add_favorite(db(), 1, "Show", std::nullopt, std::nullopt, std::nullopt, std::string("Running")));
    ASSERT_TRUE(upsert_episodes(db(), 1, { episode(101, "2025-03-01"), episode(102, std::nullopt) }));
    EXPECT_EQ(episode_ids(database, 1), "101,102");
    EXPECT_EQ(database.text("SELECT IFNULL(airdate, 'NULL') FROM tv_episodes WHERE tvmaze_episode_id = 102"), "NULL");

    // The third row repeats id 201. Afterwards the show must still have 101 and 102 and nothing
    // from this batch, which holds only if removing the old rows and inserting the new ones
    // succeed or fail together.
    auto failed = upsert_episodes(db(), 1, { episode(201, "2025-04-01"), episode(202, "2025-04-02"), episode(201, "2025-04-03") });
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("UNIQUE constraint failed: tv_episodes.tvmaze_episode_id"), std::string::npos)
        << failed.error().message;
    EXPECT_EQ(episode_ids(database, 1), "101,102");

    // A successful call replaces the show's list instead of adding to it: 301 displaces 101 and
    // 102, and the empty list below removes 301.
    ASSERT_TRUE(upsert_episodes(db(), 1, { episode(301, "2025-05-01") }));
    EXPECT_EQ(episode_ids(database, 1), "301");
    ASSERT_TRUE(upsert_episodes(db(), 1, {}));
    EXPECT_EQ(episode_ids(database, 1), "");
}

TEST_P(TvShows, MonthCalendarMatchesTheMonthLiterally)
{
    ASSERT_TRUE(add_favorite(db(), 1, "First", std::string("img1"), std::string("One"), std::nullopt, std::string("Running")));
    ASSERT_TRUE(add_favorite(db(), 2, "Second", std::nullopt, std::nullopt, std::nullopt, std::string("Running")));
    ASSERT_TRUE(upsert_episodes(db(), 1, { episode(11, "2025-03-20", "21:00"), episode(12, "2025-03-05", "20:00"), episode(13, "2025-04-01") }));
    ASSERT_TRUE(upsert_episodes(db(), 2, { episode(21, "2025-03-05", ""), episode(22, "2025-03-05", std::nullopt), episode(23, std::nullopt) }));
    ASSERT_TRUE(upsert_episodes(db(), 3, { episode(31, "2025-03-10") })); // not tracked: not listed
    // % and _ are wildcards in LIKE. These airdates contain them as plain characters, so the
    // searches below can tell a literal match from a pattern.
    database.exec("INSERT INTO tv_episodes (tvmaze_id, tvmaze_episode_id, airdate) VALUES (1, 14, '2025-0%-xx'), (1, 15, '2025_03-01')");

    auto march = get_calendar_episodes(db(), "2025-03");
    ASSERT_TRUE(march) << march.error().message;
    std::vector<std::int64_t> ids;
    for (const auto& e : march.value())
        ids.push_back(e.tvmaze_episode_id.value_or(-1));
    // Episodes 22, 21 and 12 share 2025-03-05 and are ordered by airtime; 11 airs on the 20th.
    // Episode 13 is in April, 23 has no date, and 14 and 15 do not contain the literal month.
    EXPECT_EQ(ids, (std::vector<std::int64_t> { 22, 21, 12, 11 })); // by date, then NULL, empty, times
    EXPECT_EQ(march.value()[3],
        (CalendarEpisode { 11, "2025-03-20", "21:00", std::nullopt, "Ep 11", 1, 11, "First", "One", "img1" }));

    // Read as a pattern, "2025_03" would match every March date; read literally it finds only
    // episode 15, just as "2025-0%" finds only 14. No airdate begins with a bare "%" or "_", so
    // those find nothing.
    for (const char* wildcard : { "%", "_", "2025_03", "2025-0%" }) {
        auto found = get_calendar_episodes(db(), wildcard);
        ASSERT_TRUE(found) << wildcard;
        std::vector<std::int64_t> matched;
        for (const auto& e : found.value())
            matched.push_back(e.tvmaze_episode_id.value_or(-1));
        std::vector<std::int64_t> expected;
        if (std::string(wildcard) == "2025_03")
            expected = { 15 };
        if (std::string(wildcard) == "2025-0%")
            expected = { 14 };
        EXPECT_EQ(matched, expected) << wildcard;
    }

    ASSERT_TRUE(remove_favorite(db(), 1));
    // Only 21 and 22 of show 2 remain, since the calendar lists episodes of tracked shows.
    EXPECT_EQ(get_calendar_episodes(db(), "2025-03").value().size(), 2u);
}

TEST_P(TvShows, ChannelLinksRunningShowsAndWatchlistMarks)
{
    ASSERT_TRUE(add_favorite(db(), 1, "Linked", std::nullopt, std::nullopt, std::nullopt, std::string("Running")));
    ASSERT_TRUE(add_favorite(db(), 2, "Ended", std::nullopt, std::nullopt, std::nullopt, std::string("Ended")));
    ASSERT_TRUE(add_favorite(db(), 3, "lower", std::nullopt, std::nullopt, std::nullopt, std::string("running")));
    ASSERT_TRUE(add_favorite(db(), 4, "Unknown", std::nullopt, std::nullopt, std::nullopt, std::nullopt));

    EXPECT_EQ(update_channel(db(), 9, std::string("c"), std::string("C")).error().message, "Show not found in favorites");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM tv_favorites WHERE channel_id IS NOT NULL"), 0);
    EXPECT_FALSE(get_show_channel_id(db(), 1)); // tracked, no channel: the column must be present
    ASSERT_TRUE(update_channel(db(), 1, std::string("c1"), std::string("One")));
    EXPECT_EQ(get_show_channel_id(db(), 1).value(), "c1");
    // A show with no row succeeds with an empty optional, while the tracked show without a channel
    // above gives an error.
    EXPECT_EQ(get_show_channel_id(db(), 9).value(), std::nullopt);

    // The status is compared with its case, so "running" is left out along with "Ended" and the
    // show whose status is NULL.
    EXPECT_EQ(get_running_shows(db()).value(), (std::vector<RunningShow> { { 1, "Linked" } }));

    ASSERT_TRUE(mark_episode_added(db(), 1, 101));
    // Marking 101 again succeeds but adds no second mark, which is why the clear below counts 2
    // and not 3.
    ASSERT_TRUE(mark_episode_added(db(), 1, 101));
    ASSERT_TRUE(mark_episode_added(db(), 1, 102));
    ASSERT_TRUE(remove_favorite(db(), 1));
    EXPECT_TRUE(remove_favorite(db(), 1));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM tv_favorites WHERE tvmaze_id = 1"), 0);
    EXPECT_EQ(clear_tracked_episodes(db(), 1).value(), 2); // marks outlive the show
    EXPECT_EQ(clear_tracked_episodes(db(), 1).value(), 0);

    database.exec("UPDATE tv_favorites SET last_synced = 'old' WHERE tvmaze_id = 2");
    ASSERT_TRUE(update_last_synced(db(), 2));
    EXPECT_NE(database.text("SELECT last_synced FROM tv_favorites WHERE tvmaze_id = 2"), "old");
    EXPECT_TRUE(update_last_synced(db(), 9));
}

TEST(TvShowWrites, AWriteMeetingAHeldLockSucceedsOnceTheLockGoes)
{
    // The hook is handed over while the database is being built, before a second connection to it
    // can exist. It therefore shares an empty holder that is filled afterwards, and checks it
    // before use.
    auto holder = std::make_shared<db::Connection>();
    testing::TestDatabase database({ .busy_timeout = std::chrono::milliseconds(10), .on_retry_sleep = [holder](auto) {
        if (*holder)
            (void)db::exec(holder->handle(), "COMMIT");
    } });
    ASSERT_TRUE(add_favorite(*database.db, 1, "Show", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    *holder = database.raw_connection();
    // BEGIN IMMEDIATE takes the write lock at once, so the next writer finds the database busy
    // until the hook commits.
    ASSERT_TRUE(db::exec(holder->handle(), "BEGIN IMMEDIATE"));

    auto written = upsert_episodes(*database.db, 1, { episode(101, "2025-03-01") });
    ASSERT_TRUE(written) << written.error().message;
    // One sleep means the first attempt met the lock, the hook released it during the pause, and
    // the next attempt went through.
    EXPECT_EQ(database.sleeps->taken().size(), 1u);
    EXPECT_EQ(episode_ids(database, 1), "101");
}

}
}
