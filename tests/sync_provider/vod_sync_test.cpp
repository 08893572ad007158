/*
 * Runs the movie and series syncs from download to stored rows, against a fake provider server and
 * a test database. The fixture gives the server a small account and pins the clock; tests swap the
 * account, run a sync, then look at the result, the requests received, the tables and the log. A
 * sync fetches its categories before its titles and writes once both lists have been read. The
 * categories are committed before the titles, which the lock test relies on. The last test goes
 * through the command handlers instead.
 */
#include "db/connection.h"
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "fakes/fake_xtream_server.h"
#include "sync_provider/sync_test_support.h"
#include "sync_provider/vod_sync.h"
#include "sync_provider/xtream_records.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

using namespace std::chrono_literals;

// Holds characters that have a meaning in an address. Put into a query as it is, the password
// would end at the `&` and arrive as `p@ss/w`.
const std::string PASSWORD = "p@ss/w&rd?";

// 2024-03-09T16:00:00.5Z
const auto NOW = std::chrono::system_clock::time_point { std::chrono::milliseconds(1'710'000'000'500) };
// NOW as the syncs store it: three digits of milliseconds and a numeric offset instead of Z.
constexpr const char* NOW_TEXT = "2024-03-09T16:00:00.500+00:00";

fakes::FakeXtreamAccount vod_account()
{
    fakes::FakeXtreamAccount account;
    account.password = PASSWORD;
    account.vod_categories = R"([{"category_id": "5", "category_name": "Action", "parent_id": 0},
        {"category_id": "7", "category_name": "Drama"}])";
    // Six records give four rows and three stored movies. Of these, 102 has no usable name but a
    // poster, 104 has neither, 105 has an empty extension and no date, and 101 comes twice with
    // different values.
    account.vod_streams = R"([
        {"num": 1, "stream_id": 101, "name": "Heat", "stream_icon": "http://img.example/101.jpg", "added": "1700000000",
         "category_id": "5", "category_ids": [5, 7], "container_extension": "mkv", "rating": 8.3, "year": "1995",
         "plot": "Crime.", "releasedate": "1995-12-15"},
        {"stream_id": "102", "name": "", "title": "", "stream_icon": "http://img.example/102.jpg"},
        {"stream_id": null, "name": "Gone"},
        {"stream_id": 104, "name": " ", "stream_icon": ""},
        {"stream_id": 105, "name": "No Date", "container_extension": ""},
        {"stream_id": 101, "name": "Heat again", "added": 1700000001}
    ])";
    account.series_categories = R"([{"category_id": "20", "category_name": "Shows"}])";
    // 301 has no `added`, so its date comes from last_modified, and its numeric plot is to be
    // dropped. 302 has no date at all and takes the clock's.
    account.series = R"([
        {"series_id": 301, "name": "The Voyage", "cover": "http://img.example/301.jpg", "last_modified": 17,
         "category_id": "20", "rating_5based": "4.5", "releaseDate": "2019-05-01", "plot": 5},
        {"series_id": "302", "name": "Quiet Town"}
    ])";
    return account;
}

class VodSyncTest : public ::testing::Test {
protected:
    XtreamSyncRequest request(std::string password = PASSWORD) const
    {
        // The two extra slashes have to be stripped by the sync: the tests expect addresses with a
        // single slash after the host.
        return { "X", server.base_url() + "//", "user", std::move(password), std::nullopt };
    }

    Result<XtreamVodSyncResult> movies(const kemra::testing::TestDatabase& db)
    {
        // The clock is passed in as a function, so a title without a date gets a time the test can
        // name.
        return sync_xtream_vod_movies(*db.db, request(), options, [] { return NOW; });
    }

    Result<XtreamVodSyncResult> series(const kemra::testing::TestDatabase& db)
    {
        return sync_xtream_vod_series(*db.db, request(), options, [] { return NOW; });
    }

    kemra::testing::TestDatabase database;
    fakes::FakeXtreamServer server { vod_account() };
    // Short limits let the stalled download in the failure table run out within seconds.
    ProviderHttpOptions options { .connect_timeout = 2s, .total_timeout = 2s, .stall_limit = 1s };
};

TEST_F(VodSyncTest, MoviesFillTheLibrary)
{
    CapturedLog log;
    auto result = movies(database);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().parsed_category_ids, (std::vector<std::string> { "X_vod_5", "X_vod_7" }));
    // The null id and the nameless title without a poster give no row; the repeated id is listed twice.
    EXPECT_EQ(result.value().parsed_content_ids, (std::vector<std::string> { "X_101", "X_102", "X_105", "X_101" }));
    EXPECT_EQ(result.value().categories.inserted, 2u);
    // Both writes of 101 count, so the sum is four although three movies are stored.
    EXPECT_EQ(result.value().content.inserted + result.value().content.updated, 4u);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The 17 characters end just after the question mark, at the first letter of the query. They
    // show one slash before the path and keep the password out of the comparison.
    EXPECT_EQ(requests[0].target.substr(0, 17), "/player_api.php?u");
    EXPECT_EQ(requests[0].query.at("action"), "get_vod_categories");
    EXPECT_EQ(requests[0].query.at("password"), PASSWORD); // arrived whole: it was percent-encoded
    EXPECT_EQ(requests[1].query.at("action"), "get_vod_streams");
    EXPECT_EQ(requests[1].header("User-Agent"), "VLC/3.0.18 LibVLC/3.0.18");

    // In SQL, joining text with NULL gives NULL, so IFNULL is needed to make the unset enabled
    // flag visible. display_order is the position in the provider's list, from 0.
    EXPECT_EQ(database.text("SELECT group_concat(category_id || '|' || name || '|' || type || '|' || IFNULL(enabled, 'null') || '|' "
                            "|| display_order, ';') FROM (SELECT * FROM vodCategories ORDER BY display_order)"),
        "X_vod_5|Action|movie|null|0;X_vod_7|Drama|movie|null|1");
    // The later of the two rows of 101 wins.
    EXPECT_EQ(database.text("SELECT name || '|' || added || '|' || category_ids || '|' || container_extension || '|' || direct_url "
                            "FROM vodMovies WHERE stream_id = 'X_101'"),
        "Heat again|1700000001|[]|mp4|" + server.base_url() + "/movie/user/p%40ss%2Fw%26rd%3F/101.mp4");
    // The placeholder shows the provider's id, 102, without the source prefix that the row id
    // carries. The record has no date and no stored row, so the clock's time is used.
    EXPECT_EQ(database.text("SELECT name || '|' || added || '|' || direct_url FROM vodMovies WHERE stream_id = 'X_102'"),
        std::string("Untitled Movie (102)|") + NOW_TEXT + "|" + server.base_url() + "/movie/user/p%40ss%2Fw%26rd%3F/102.mp4");
    EXPECT_EQ(database.text("SELECT container_extension FROM vodMovies WHERE stream_id = 'X_105'"), "mp4");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodMovies"), 3);

    auto text = log.text();
    // The two log lines count different things: 6 is the number of records read, 4 the number that
    // gave a row, with the repeated 101 counted twice.
    for (const char* line : { "[Xtream VOD Movies] Starting native sync for X", "[Xtream VOD] Downloaded ",
             "[Xtream VOD] JSON decoding parsed 6 streams in ", "[Xtream VOD Movies] Sync successful: 2 categories, 4 movies" })
        EXPECT_NE(text.find(line), std::string::npos) << line;

    Json json = result.value();
    // The duration differs from run to run, so it is copied from the result. The first 101 counts
    // as an insert and the second as an update, which makes 3 and 1.
    EXPECT_EQ(json["content"], Json::parse(R"({"inserted": 3, "updated": 1, "deleted": 0, "duration_ms": )"
                                   + std::to_string(result.value().content.duration_ms) + "}"));
    EXPECT_EQ(json["parsed_content_ids"].size(), 4u);
}

TEST_F(VodSyncTest, SeriesFillTheLibrary)
{
    CapturedLog log;
    auto result = series(database);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().parsed_category_ids, (std::vector<std::string> { "X_series_20" }));
    EXPECT_EQ(result.value().parsed_content_ids, (std::vector<std::string> { "X_301", "X_302" }));
    EXPECT_EQ(server.requests().at(0).query.at("action"), "get_series_categories");
    EXPECT_EQ(server.requests().at(1).query.at("action"), "get_series");
    EXPECT_EQ(database.text("SELECT type FROM vodCategories WHERE category_id = 'X_series_20'"), "series");
    // One value of last_modified fills both date columns, hence 17 twice, and the dropped plot
    // shows as null.
    EXPECT_EQ(database.text("SELECT name || '|' || added || '|' || last_modified || '|' || rating_5based || '|' || "
                            "releaseDate || '|' || IFNULL(plot, 'null') || '|' || category_ids || '|' || stream_type "
                            "FROM vodSeries WHERE series_id = 'X_301'"),
        R"(The Voyage|17|17|4.5|2019-05-01|null|["X_series_20"]|series)");
    EXPECT_EQ(database.text("SELECT added FROM vodSeries WHERE series_id = 'X_302'"), NOW_TEXT);
    EXPECT_NE(log.text().find("[Xtream VOD Series] Sync successful: 1 categories, 2 series"), std::string::npos);
    EXPECT_NE(log.text().find("[Xtream Series] JSON decoding parsed 2 streams"), std::string::npos);
}

TEST_F(VodSyncTest, ASecondSyncKeepsTheUsersChoicesAndTheStoredDates)
{
    ASSERT_TRUE(movies(database));
    // Stands for a user who switches the category off and moves it; the provider's list would put
    // it at position 0.
    database.exec("UPDATE vodCategories SET enabled = 0, display_order = 9 WHERE category_id = 'X_vod_5'");
    // Both values differ from what a sync would write for 105, so an overwrite would show.
    database.exec("UPDATE vodMovies SET tmdb_id = 949, added = '2020-01-01' WHERE stream_id = 'X_105'");
    // 21,900 days after 1970, late in 2029. It is far from NOW, so a title stamped again would be
    // noticed.
    auto later = std::chrono::system_clock::time_point { std::chrono::hours(24 * 365 * 60) };
    auto again = sync_xtream_vod_movies(*database.db, request(), options, [&] { return later; });
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(database.text("SELECT enabled || '|' || display_order FROM vodCategories WHERE category_id = 'X_vod_5'"), "0|9");
    // A category nobody touched keeps its unset flag and its place in the list.
    EXPECT_EQ(database.text("SELECT IFNULL(enabled, 'null') || '|' || display_order FROM vodCategories WHERE category_id = 'X_vod_7'"),
        "null|1");
    // Titles without a date of their own keep the stored one; nothing is stamped anew.
    EXPECT_EQ(database.text("SELECT tmdb_id || '|' || added FROM vodMovies WHERE stream_id = 'X_105'"), "949|2020-01-01");
    // This date came from the first run's clock, and the second run has to treat it as stored.
    EXPECT_EQ(database.text("SELECT added FROM vodMovies WHERE stream_id = 'X_102'"), NOW_TEXT);
}

TEST_F(VodSyncTest, FailuresWriteNothingAndNameNoPassword)
{
    CapturedLog log;
    using Change = std::function<void(fakes::FakeXtreamAccount&)>;
    // Describes one failure: how the account is changed, which of the two syncs is run, and what
    // the caller and the log are told.
    struct Case {
        Change change;
        bool series;
        std::string error;  // the start of the error text
        std::string logged; // the start of the logged line
    };
    // The messages keep the stages apart: an HTTP status, a body cut off while it is read, no
    // answer in time, and text that does not parse. The log prefix tells movies from series.
    const Case cases[] = {
        { [](auto& a) { a.vod_streams_status = 404; }, false,
            "HTTP error from Xtream VOD streams: HTTP status client error (404 Not Found)", "[Xtream VOD] HTTP error" },
        { [](auto& a) { a.series_status = 503; }, true, "HTTP error from Xtream Series streams: HTTP status server error (503",
            "[Xtream Series] HTTP error" },
        { [](auto& a) { a.vod_categories_status = 500; }, false, "HTTP error from Xtream VOD categories: ", "[Xtream VOD] HTTP error" },
        { [](auto& a) { a.reset_streams = true; }, false, "Failed to read Xtream VOD streams: ", "[Xtream VOD] Failed to read" },
        { [](auto& a) { a.reset_streams = true; }, true, "Failed to read Xtream Series streams: ", "[Xtream Series] Failed to read" },
        // A request that runs out of time got no answer, even with its head in.
        { [](auto& a) { a.stall_streams = true; }, false, "Failed to connect to Xtream VOD streams: ", "[Xtream VOD] Failed to connect" },
        { [](auto& a) { a.vod_streams = R"({"user_info": {"auth": 1}})"; }, false,
            "invalid type: map, expected a sequence at line 1 column ", "[Xtream VOD] Failed to parse vod streams from slice: invalid type" },
        { [](auto& a) { a.series = R"([{"series_id": 1, "name": null}])"; }, true, "invalid type: null, expected a string",
            "[Xtream Series] Failed to parse series streams from slice: invalid type" },
        { [](auto& a) { a.vod_streams = R"([{"stream_id": 1, "name": "A"}, {"name": "B"}])"; }, false, "missing field `stream_id`",
            "[Xtream VOD] Failed to parse vod streams from slice: missing" },
        // A category answer that is no list fails the call instead of passing for an empty list.
        { [](auto& a) { a.vod_categories = "<html><body>Maintenance</body></html>"; }, false, "Failed to parse Xtream VOD categories: ",
            "[Xtream VOD] Failed to parse categories: " },
        { [](auto& a) { a.series_categories = R"({"user_info": {"auth": 0}})"; }, true,
            "Failed to parse Xtream Series categories: invalid type: map, expected a sequence", "[Xtream Series] Failed to parse categories: " },
        { [](auto& a) { a.vod_categories = "garbage"; }, false, "Failed to parse Xtream VOD categories: ",
            "[Xtream VOD] Failed to parse categories: " },
    };
    for (const auto& c : cases) {
        // Each case starts from the full account, so that its own change is the one fault in it.
        auto account = vod_account();
        c.change(account);
        server.set_account(account);
        auto result = c.series ? series(database) : movies(database);
        ASSERT_FALSE(result) << c.error;
        const auto& message = result.error().message;
        EXPECT_TRUE(message.starts_with(c.error)) << message;
        EXPECT_EQ(message.find(PASSWORD), std::string::npos) << message;
        auto text = log.text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.logged << "\n" << text;
    }
    // In several cases the categories arrived intact and the titles then failed. The tables are
    // empty even so, which means that both lists must be read before the first write.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodCategories"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodMovies"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodSeries"), 0);

    // Nothing listens there: the cause names neither the password nor the address's query.
    auto unreachable = sync_xtream_vod_movies(*database.db, { "X", "http://127.0.0.1:1", "user", PASSWORD, {} }, options);
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().message.starts_with("Failed to connect to Xtream VOD categories: ")) << unreachable.error().message;

    // An empty category list is a list; an empty content list writes no title.
    auto account = vod_account();
    account.vod_categories = "[]";
    // Blanks around and inside the brackets still make a valid empty list.
    account.vod_streams = " [ ] ";
    server.set_account(account);
    auto empty = movies(database);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty.value().parsed_category_ids.empty());
    EXPECT_TRUE(empty.value().parsed_content_ids.empty());
    EXPECT_EQ(empty.value().content.inserted, 0u);

    // A successful run goes into the log before it is searched, because its rows carry the encoded
    // password in their play addresses.
    server.set_account(vod_account());
    ASSERT_TRUE(movies(database));
    auto text = log.text();
    EXPECT_EQ(text.find(PASSWORD), std::string::npos);
    // The encoded form is looked for as well, since a request address or a play address would show
    // the password that way.
    EXPECT_EQ(text.find("p%40ss"), std::string::npos);
    EXPECT_EQ(unreachable.error().message.find("p%40ss"), std::string::npos);
}

// A list of many windows, read while it arrives: its ids come out in list
// order, and a fault in a late window fails the call as the whole list's
// reading would, before anything is written.
TEST_F(VodSyncTest, ALongListIsNotedInOrderAndFailsWhole)
{
    constexpr int TITLES = 30'000; // several reading windows
    // Two titles come again further down, in a later window: the later ones win.
    auto id_of = [](int i) { return i == TITLES / 2 ? 0 : i == TITLES - 1 ? TITLES / 2 + 1 : i; };
    // The broken list differs in one record, the tenth from the end, whose id is written `01`.
    // JSON allows no leading zero, so 29,990 good records come before the fault.
    auto long_list = [&](bool broken) {
        std::string list = "[";
        for (int i = 0; i < TITLES; ++i) {
            bool fault = broken && i == TITLES - 10;
            // A record takes about 120 bytes, so the whole list comes to some 3.6 million. A line
            // break follows each comma, which gives every record a line of its own.
            list += fmt::format(R"({}{{"stream_id": {}, "name": "Title {}", "plot": "{}", "added": "1700000000"}})", i ? ",\n" : "",
                fault ? "01" : std::to_string(id_of(i)), i, std::string(40, 'p'));
        }
        return list + "]";
    };
    auto account = vod_account();
    account.vod_streams = long_list(true);
    server.set_account(account);
    auto failed = movies(database);
    ASSERT_FALSE(failed);
    XtreamReader reader;
    // Reads the same text in one piece to get the expected message. Parse messages can name a line
    // and a column, so the sync has to count positions from the start of the list and not from the
    // start of a window.
    auto whole = reader.vod_streams(account.vod_streams);
    ASSERT_FALSE(whole);
    EXPECT_EQ(failed.error().message, whole.error().message);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodMovies"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodCategories"), 0);

    account.vod_streams = long_list(false);
    server.set_account(account);
    auto result = movies(database);
    ASSERT_TRUE(result) << result.error().message;
    std::vector<std::string> ids;
    // Position 15,000 repeats id 0 and position 29,999 repeats id 15,001; other positions use
    // their own number. The repeats stay in the id list.
    for (int i = 0; i < TITLES; ++i)
        ids.push_back(fmt::format("X_{}", id_of(i)));
    EXPECT_EQ(result.value().parsed_content_ids, ids);
    // Of 30,000 records 29,998 bring a new id, and the two repeats update a row written earlier in
    // the same sync.
    EXPECT_EQ(result.value().content.inserted, static_cast<std::uint64_t>(TITLES - 2));
    EXPECT_EQ(result.value().content.updated, 2u);
    // Id 0 was first written as `Title 0` and then by position 15,000, so the stored name tells
    // which of the two won.
    EXPECT_EQ(database.text("SELECT name FROM vodMovies WHERE stream_id = 'X_0'"), fmt::format("Title {}", TITLES / 2));
    EXPECT_EQ(database.text(fmt::format("SELECT name FROM vodMovies WHERE stream_id = 'X_{}'", TITLES / 2 + 1)),
        fmt::format("Title {}", TITLES - 1));
}

// Takes the write lock from a connection of its own as soon as the first
// write of the pool's connection has committed.
struct LockAfterFirstCommit {
    // It has to be separate from the pool's connection, as a connection is not shut out by its own
    // lock.
    db::Connection holder;
    bool held = false;

    // Has the signature sqlite3_wal_hook asks for; the first argument is the pointer given when
    // the hook was set.
    static int on_commit(void* self, sqlite3*, const char*, int)
    {
        auto* state = static_cast<LockAfterFirstCommit*>(self);
        // BEGIN IMMEDIATE takes the write lock at once instead of waiting for a first write. held
        // turns true when that worked; after a failed try the next commit tries again.
        if (!state->held)
            state->held = static_cast<bool>(db::exec(state->holder.handle(), "BEGIN IMMEDIATE"));
        // SQLite hands another code back to the statement that committed, which would make the
        // category write look failed.
        return SQLITE_OK;
    }
};

TEST_F(VodSyncTest, ATitleWriteThatCannotLockKeepsTheCategories)
{
    // With a single connection in the pool, the sync has to use the one that carries the hook. The
    // short busy timeout makes the title write give up soon.
    kemra::testing::TestDatabase locked({ .connections = 1, .busy_timeout = 50ms });
    LockAfterFirstCommit lock { locked.raw_connection() };
    {
        // The block ends before the sync starts, so that the pool's one connection is free again
        // by then.
        auto connection = locked.db->get_connection().release_value();
        // Called once a commit is done and its write lock is given up.
        sqlite3_wal_hook(connection.handle(), &LockAfterFirstCommit::on_commit, &lock);
    }
    auto result = movies(locked);
    // Checked before the result: without the lock, a failure would have some other cause and prove
    // nothing here.
    ASSERT_TRUE(lock.held);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("locked"), std::string::npos) << result.error().message;
    ASSERT_TRUE(db::exec(lock.holder.handle(), "ROLLBACK"));
    // Both categories are there because they were committed before the lock was taken; the failed
    // title write does not undo them.
    EXPECT_EQ(locked.count("SELECT COUNT(*) FROM vodCategories WHERE source_id = 'X'"), 2);
    EXPECT_EQ(locked.count("SELECT COUNT(*) FROM vodMovies"), 0);
}

TEST_F(VodSyncTest, CommandsNeedTheStateBeforeTheyFetch)
{
    CommandCaller call;
    // The user agent is blank on purpose; the series call below shows what becomes of it.
    Json args = { { "sourceId", "X" }, { "baseUrl", server.base_url() }, { "username", "user" }, { "password", PASSWORD },
        { "userAgent", "  " } };

    for (const char* command : { "sync_xtream_vod_movies", "sync_xtream_vod_series" }) {
        auto early = call(command, args);
        ASSERT_FALSE(early);
        EXPECT_EQ(early.error().message,
            fmt::format("state not managed for field `state` on command `{}`. The state must be managed before the command is used", command));
    }
    // Neither command reached the server, so the state is looked up before anything is downloaded.
    EXPECT_TRUE(server.requests().empty());

    // The state holds the fixture's database, so the commands write to the same tables as the
    // direct calls.
    call.app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database.db }));
    EXPECT_EQ(call("sync_xtream_vod_movies", { { "sourceId", "X" } }).error().message,
        "command sync_xtream_vod_movies missing required key baseUrl");
    auto wrong = args;
    wrong["userAgent"] = 5;
    EXPECT_TRUE(call("sync_xtream_vod_series", wrong).error().message.starts_with("invalid args `userAgent` for command `sync_xtream_vod_series`"));
    // A missing key and a value of the wrong type are refused before any request goes out.
    EXPECT_TRUE(server.requests().empty());

    auto answer = call("sync_xtream_vod_series", args);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value()["parsed_content_ids"], Json::array({ "X_301", "X_302" }));
    EXPECT_EQ(answer.value()["content"]["inserted"], 2);
    // A blank user agent is treated like one not given, and the default is sent.
    EXPECT_EQ(server.requests().back().header("User-Agent"), "VLC/3.0.18 LibVLC/3.0.18");
    // The key may also be left out altogether, unlike baseUrl, whose absence fails the call.
    args.erase("userAgent");
    auto movies_answer = call("sync_xtream_vod_movies", args);
    ASSERT_TRUE(movies_answer) << movies_answer.error().message;
    EXPECT_EQ(movies_answer.value()["parsed_category_ids"], Json::array({ "X_vod_5", "X_vod_7" }));
}

}
}
