/*
 * Checks how a schedule gets the URL it records from. The schedule's own URL comes first, then the
 * one stored for its channel, and last an Xtream URL rebuilt from a sibling channel of the same
 * source. That last step takes the sibling's URL apart with parse_xtream_live_url and joins
 * server, user and password to the channel's own provider id with build_xtream_live_url. The
 * resolver tests run against real rows in a test database.
 */
#include "dvr/stream_resolver/stream_resolver.h"

#include "db_support/test_database.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

TEST(XtreamLiveUrl, BuildEncodesAndParseDecodes)
{
    // Trailing slashes of the server are dropped, so the path does not begin with a double slash.
    // The .ts is added only to an id without an extension: "12" becomes 12.ts, while "12.m3u8"
    // stays as it is.
    EXPECT_EQ(build_xtream_live_url("http://srv.example:8080//", "user", "pass", "12"), "http://srv.example:8080/live/user/pass/12.ts");
    EXPECT_EQ(build_xtream_live_url("http://srv.example", "user", "pass", "12.m3u8"), "http://srv.example/live/user/pass/12.m3u8");
    // A raw slash in the password would read as one more path segment, and a raw ? or # would end
    // the path, so user and password are percent-encoded.
    EXPECT_EQ(build_xtream_live_url("http://srv.example", "a b@c", "p/w?#", "7"), "http://srv.example/live/a%20b%40c/p%2Fw%3F%23/7.ts");

    auto parsed = parse_xtream_live_url("http://srv.example:8080/live/a%20b%40c/p%2Fw/12.ts");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->source_type, "xtream");
    EXPECT_EQ(parsed->server_url, "http://srv.example:8080");
    EXPECT_EQ(parsed->username, "a b@c");
    EXPECT_EQ(parsed->password, "p/w");
    // Round trip: what parse takes apart, build puts back together.
    EXPECT_EQ(build_xtream_live_url(parsed->server_url, *parsed->username, *parsed->password, "12"),
        "http://srv.example:8080/live/a%20b%40c/p%2Fw/12.ts");

    // Three segments must follow "live": user, password and file. Here there are only two, and
    // below "LIVE" fails because the match is case-sensitive.
    EXPECT_FALSE(parse_xtream_live_url("http://srv.example/live/user/pass"));
    EXPECT_FALSE(parse_xtream_live_url("http://srv.example/LIVE/user/pass/1.ts"));
    // Only the first "live" counts.
    auto first = parse_xtream_live_url("http://s.example/live/u/live/p/1.ts");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->username, "u");
    EXPECT_EQ(first->password, "live");
    // The first "live" is followed by just u and p, one segment short.
    EXPECT_FALSE(parse_xtream_live_url("http://s.example/live/u/p"));
}

struct ResolverTest : ::testing::Test {
    kemra::testing::TestDatabase database;
    DvrSchedule schedule;

    void SetUp() override
    {
        schedule.id = 5;
        schedule.source_id = "0b7e-4c2a-uuid";
        schedule.channel_id = "0b7e-4c2a-uuid_456";
    }

    // The last two arguments go into the statement as raw SQL. A text value must bring its own
    // quotes, and NULL is passed as the bare word.
    void channel(const std::string& stream_id, const std::string& direct_url_sql, const std::string& xtream_id_sql = "NULL")
    {
        database.exec(fmt::format("INSERT INTO channels (stream_id, source_id, name, direct_url, xtream_stream_id) VALUES "
                                  "('{}', '0b7e-4c2a-uuid', 'Ch', {}, {})",
            stream_id, direct_url_sql, xtream_id_sql));
    }
};

TEST_F(ResolverTest, TheSchedulesOwnUrlWinsUnlessEmpty)
{
    schedule.stream_url = "http://own.example/x.ts";
    channel(schedule.channel_id, "'http://stored.example/y.ts'");
    EXPECT_EQ(resolve_stream_url(schedule, *database.db).value(), "http://own.example/x.ts");
    schedule.stream_url = "";
    EXPECT_EQ(resolve_stream_url(schedule, *database.db).value(), "http://stored.example/y.ts");
}

TEST_F(ResolverTest, RebuildsAnXtreamUrlFromASiblingWithTheChannelsProviderId)
{
    // The sibling lends server, user and password; the id 456 comes from the schedule's own
    // channel, whose direct_url is NULL. So 123.ts turns into 456.ts, and the user is encoded
    // again as us%40r.
    channel("0b7e-4c2a-uuid_123", "'http://srv.example:8080/live/us%40r/pw/123.ts'", "'123'");
    channel(schedule.channel_id, "NULL", "'456'");
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    EXPECT_EQ(resolve_stream_url(schedule, *database.db).value(), "http://srv.example:8080/live/us%40r/pw/456.ts");
    EXPECT_NE(log.text().find("Generated fresh Xtream URL for channel 0b7e-4c2a-uuid_456"), std::string::npos);
    // The log names the channel, but the password from the URL must not appear in it.
    EXPECT_EQ(log.text().find("pw"), std::string::npos);
}

TEST_F(ResolverTest, NoUrlAnywhereIsOneErrorForNullAndMissingRows)
{
    // At this point the table has no row for the channel at all.
    EXPECT_EQ(resolve_stream_url(schedule, *database.db).error().message, "No stream URL found for channel 0b7e-4c2a-uuid_456");
    channel(schedule.channel_id, "NULL", "'456'");
    // This sibling has a URL but no "live" segment, so there are no credentials to borrow and the
    // rebuild gives up with the same message.
    channel("0b7e-4c2a-uuid_1", "'http://m3u.example/path/without/credentials.ts'");
    EXPECT_EQ(resolve_stream_url(schedule, *database.db).error().message, "No stream URL found for channel 0b7e-4c2a-uuid_456");
    EXPECT_EQ(get_stored_stream_url(*database.db, schedule.channel_id).error().message,
        "No stream URL found for channel 0b7e-4c2a-uuid_456");
}

TEST_F(ResolverTest, QuerySingleTextTellsNoRowFromNotTextFromDatabaseErrors)
{
    channel("a", "NULL");
    channel("b", "'http://x.example/1.ts'");
    auto connection = database.db->get_connection();
    ASSERT_TRUE(connection);
    auto handle = connection.value().handle();
    const char* sql = "SELECT direct_url FROM channels WHERE stream_id = ?1";
    EXPECT_EQ(std::get<std::string>(query_single_text(handle, sql, "b")), "http://x.example/1.ts");
    // Row "a" exists but its column is NULL, which is told apart from "zz", where no row matches.
    // A statement that SQLite rejects is a third kind.
    EXPECT_EQ(std::get<SingleTextFailure>(query_single_text(handle, sql, "a")).kind, SingleTextError::NotText);
    EXPECT_EQ(std::get<SingleTextFailure>(query_single_text(handle, sql, "zz")).kind, SingleTextError::NoRow);
    EXPECT_EQ(std::get<SingleTextFailure>(query_single_text(handle, "SELECT nope FROM nowhere WHERE x = ?1", "a")).kind,
        SingleTextError::Database);
}

}
}
