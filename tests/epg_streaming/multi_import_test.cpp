/*
 * Runs one shared guide download for several sources against a test HTTP server and a database,
 * then checks the returned results, the stored rows and the log. A test sets up routes, builds a
 * request for sources a to d and passes it to import(), which hands the database, the event
 * recorder and the spool folder to stream_parse_epg_multi. stored() flattens the three guide
 * tables into one text, so a test can compare the whole outcome or show that nothing changed.
 * seed() restores the old guide and has to run again before a second import whose expectations
 * depend on the old rows.
 */
#include "epg_test_support.h"

#include "core/redact.h"

#include "epg_streaming/multi_import.h"
#include "fakes/xmltv_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

using fakes::GuideDelivery;
using fakes::GuideRoute;

// Channels one.uk and two.uk with `per_channel` programmes each, and one unmapped channel.
std::string feed(std::size_t per_channel = 3)
{
    // Programme i starts at hour i % 24 and lasts 30 minutes, so more than 24 per channel repeat
    // the same start times. The +0200 offset makes the first start, 00:00 on 1 May, 22:00 UTC on
    // 30 April.
    std::string xml = "<?xml version=\"1.0\"?>\n<tv>\n"
                      "<channel id=\"one.uk\"><display-name>One</display-name></channel>\n"
                      "<channel id=\"two.uk\"><display-name>Two</display-name></channel>\n";
    // nobody.uk has programmes but no channel element and no row in the channels table, so its
    // programmes count towards the total and match nothing.
    for (const char* channel : { "one.uk", "two.uk", "nobody.uk" })
        for (std::size_t i = 0; i < per_channel; ++i)
            xml += fmt::format("<programme start=\"20990501{:02}0000 +0200\" stop=\"20990501{:02}3000 +0200\" "
                               "channel=\"{}\"><title>Show {}</title></programme>\n",
                i % 24, i % 24, channel, i);
    return xml + "</tv>\n";
}

// The sources differ in how their channels relate to the feed: a maps both of its ids, b maps one
// but is pinned elsewhere, c maps one, and d maps an id the feed does not carry. The expected
// counts in the tests follow from these rows, so a new channel here changes them.
class MultiImport : public ::testing::Test {
protected:
    MultiImport()
        : database(testing::make_guide_database())
    {
        // Channels are inserted once, outside seed(), because seed() does not delete them and
        // would otherwise insert them again on each call.
        database->exec(R"(
            INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES
              ('a1', 'a', 'One', 'one.uk'), ('a2', 'a', 'Two', 'two.uk'),
              ('b1', 'b', 'One', 'one.uk'),
              ('c1', 'c', 'Two', 'two.uk'),
              ('d1', 'd', 'Nothing', 'none.uk');)");
        seed();
    }

    // The guide before each import: old rows of a and b, a channel of a, b1 pinned to another link.
    void seed()
    {
        // Deleting first lets a test call this repeatedly. The old rows use streams that are not
        // in the channels table, so they can go through a delete by source but not through being
        // overwritten by new programmes.
        database->exec(R"(
            DELETE FROM programs; DELETE FROM epg_channels; DELETE FROM epg_channel_overrides;
            INSERT INTO programs (id, stream_id, title, start, end, source_id) VALUES
              ('old_a', 'a-old', 'Old', '2024-01-01T00:00:00.000Z', '2024-01-01T01:00:00.000Z', 'a'),
              ('old_b', 'b-old', 'Old', '2024-01-01T00:00:00.000Z', '2024-01-01T01:00:00.000Z', 'b');
            INSERT INTO epg_channels VALUES ('old.uk', 'Old', '', 'a');
            INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES ('b1', NULL, 'global_epg_9');
        )");
    }

    MultiParseRequest request(const std::string& path, bool clear = true)
    {
        MultiParseRequest request;
        request.epg_url = server.url(path);
        // The 1.5 hour shift does not show up in the stored times: the tests expect a plain
        // conversion to UTC.
        for (const char* id : { "a", "b", "c", "d" })
            request.sources.push_back(EpgSourceRef { id, std::string("Source ") + id, false, 1.5, clear });
        // This differs from b1's pin, global_epg_9, which is why b drops out of the import.
        // Channels filled by the import are pinned to this reference.
        request.feed_ref = "global_epg_7";
        return request;
    }

    Result<std::vector<EpgImportResult>> import(MultiParseRequest request)
    {
        ImportContext context;
        context.database = database->db;
        context.emit = events.emitter();
        context.spool_folder = spool_dir.path();
        context.connect_timeout = std::chrono::milliseconds(2000);
        context.total_timeout = std::chrono::milliseconds(20'000);
        return stream_parse_epg_multi(context, std::move(request));
    }

    // Every table an import may touch, as one text.
    std::string stored()
    {
        // Each table needs at least one row, because group_concat over no rows is NULL and joining
        // NULL with || makes the whole text NULL. The inner ORDER BY keeps the text comparable
        // between calls, and COALESCE keeps an override with a NULL column, such as b1, from being
        // skipped by group_concat.
        return database->text("SELECT (SELECT group_concat(id, ',') FROM (SELECT id FROM programs ORDER BY id)) || ';' || "
                              "(SELECT group_concat(id || '@' || source_id, ',') FROM (SELECT * FROM epg_channels ORDER BY id, source_id)) || ';' || "
                              "(SELECT group_concat(stream_id || '=' || COALESCE(epg_channel_id, '') || '@' || "
                              "COALESCE(epg_source_id, ''), ',') FROM (SELECT * FROM epg_channel_overrides ORDER BY stream_id))");
    }

    std::unique_ptr<testing::TestDatabase> database;
    fakes::XmltvServer server;
    testing::RecordedEvents events;
    testing::TempDir spool_dir { "kemra-spool" };
};

TEST_F(MultiImport, OneDownloadFillsEverySourceThatNeedsIt)
{
    // The same expectations hold for both deliveries. seed() at the start of each round brings
    // old_a back, so that the second round also has one old programme to delete.
    for (auto delivery : { GuideDelivery::Plain, GuideDelivery::GzipMembers }) {
        SCOPED_TRACE(static_cast<int>(delivery));
        seed();
        server.route("/feed.xml", GuideRoute { .body = feed(), .delivery = delivery });
        // Created inside the loop so that each round counts its own lines.
        testing::CapturedLog log;
        auto results = import(request("/feed.xml"));
        ASSERT_TRUE(results) << results.error().message;
        ASSERT_EQ(results.value().size(), 3u); // "b" is pinned to another link; "d" has a mapping but no match
        const auto& r = results.value();
        EXPECT_EQ(r[0].source_id, "a");
        EXPECT_EQ(r[1].source_id, "c");
        EXPECT_EQ(r[2].source_id, "d");
        // The feed has 3 programmes per channel: a maps two of them and gets 6, c maps one and
        // gets 3, and d gets 0 but still has a result.
        EXPECT_EQ(r[0].matched_programs, 6u);
        EXPECT_EQ(r[0].inserted_programs, 6u);
        EXPECT_EQ(r[0].matched_channels, 2u);
        EXPECT_EQ(r[1].inserted_programs, 3u);
        EXPECT_EQ(r[2].matched_programs, 0u);
        EXPECT_EQ(r[2].inserted_programs, 0u);
        // One download and one parse serve all three targets, so these figures are shared. The
        // total of 9 includes the 3 programmes of nobody.uk, and d's unknown id does not count as
        // an unmatched channel.
        for (const auto& result : r) {
            EXPECT_EQ(result.total_programs, 9u);
            EXPECT_EQ(result.bytes_processed, r[0].bytes_processed);
            EXPECT_EQ(result.download_ms, r[0].download_ms);
            EXPECT_EQ(result.parse_ms, r[0].parse_ms);
            EXPECT_EQ(result.duration_ms, r[0].duration_ms);
            EXPECT_EQ(result.unmatched_channels, 0u);
        }
        // The id is the stream id, an underscore and the UTC start, so a wrong offset conversion
        // would change the id as well as the times.
        EXPECT_EQ(database->text("SELECT start || '|' || end FROM programs WHERE id = 'a1_2099-04-30T22:00:00.000Z'"),
            "2099-04-30T22:00:00.000Z|2099-04-30T22:30:00.000Z");
        // old_a is gone, while old_b stays because b was not a target. Each target stores the
        // feed's two channels under the same ids, so the last one, d, ends up as their source. b1
        // keeps its pin.
        EXPECT_EQ(stored(),
            "a1_2099-04-30T22:00:00.000Z,a1_2099-04-30T23:00:00.000Z,a1_2099-05-01T00:00:00.000Z,"
            "a2_2099-04-30T22:00:00.000Z,a2_2099-04-30T23:00:00.000Z,a2_2099-05-01T00:00:00.000Z,"
            "c1_2099-04-30T22:00:00.000Z,c1_2099-04-30T23:00:00.000Z,c1_2099-05-01T00:00:00.000Z,old_b;"
            "one.uk@d,two.uk@d;"
            "a1=one.uk@global_epg_7,a2=two.uk@global_epg_7,b1=@global_epg_9,c1=two.uk@global_epg_7");
        // The three are a1, a2 and c1; d1 received nothing and is not pinned.
        EXPECT_EQ(log.lines_with("[EPG] Locked 3 channel(s) this link filled to global_epg_7").size(), 1u);
        EXPECT_EQ(log.lines_with("[EPG] Deleted 1 old programs for source a").size(), 1u);
        EXPECT_EQ(log.lines_with("[EPG TIMING] source=\"c\" url=\"" + server.url("/feed.xml")).size(), 1u);
    }
    // Parsing serves several sources at once, so its events carry "multi" instead of one source's
    // id.
    for (const auto& event : events.taken()) {
        if (event.phase == PHASE_PARSING) {
            EXPECT_EQ(event.source_id, "multi");
        }
    }
}

TEST_F(MultiImport, StoresInOrderAndPinsOnlyForGlobalLinks)
{
    server.route("/feed.xml", GuideRoute { .body = feed() });
    auto asked = request("/feed.xml", false);
    asked.feed_ref = "a"; // a source id: overrides without a pin
    testing::CapturedLog log;
    auto results = import(asked);
    ASSERT_TRUE(results) << results.error().message;
    // The request was made with clear set to false, so old_a stays as well as old_b.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE id LIKE 'old_%'"), 2); // nothing cleared
    EXPECT_EQ(database->text("SELECT epg_source_id IS NULL FROM epg_channel_overrides WHERE stream_id = 'a1'"), "1");
    EXPECT_EQ(log.lines_with("[EPG] Saved 3 channel override(s)").size(), 1u);
    EXPECT_TRUE(log.lines_with("feed-locked").empty());

    // Channels of every target first, then deletes, then the feed-locked clearing, then the writers.
    seed();
    // pinned_old belongs to source "other", so deleting by source cannot reach it. It has to go
    // because its stream a1 is pinned to the very link being imported.
    database->exec("INSERT INTO programs (id, stream_id, title, start, end, source_id) VALUES "
                   "('pinned_old', 'a1', 'Old', '2099-01-01T00:00:00.000Z', '2099-01-01T01:00:00.000Z', 'other');"
                   "INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('a1', 'global_epg_7');");
    testing::CapturedLog ordered;
    ASSERT_TRUE(import(request("/feed.xml")));
    // A run of lines for the same step counts once, so several targets logging in a row give one
    // entry. If the phases were interleaved, a step would appear twice and the comparison would
    // fail.
    std::vector<std::string> steps;
    for (const auto& line : ordered.lines()) {
        for (const char* step : { "Inserted 2 epg_channels", "Deleted ", "Replaced the guide for 1 feed-locked",
                 "Inserter finished", "Locked " }) {
            if (line.find(step) != std::string::npos && (steps.empty() || steps.back() != step))
                steps.push_back(step);
        }
    }
    const std::vector<std::string> expected { "Inserted 2 epg_channels", "Deleted ", "Replaced the guide for 1 feed-locked",
        "Inserter finished", "Locked " };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE id = 'pinned_old'"), 0);
    // a1 was already pinned to this link, which leaves a2 and c1 as newly locked.
    EXPECT_EQ(ordered.lines_with("[EPG] Locked 2 channel(s) this link filled to global_epg_7").size(), 1u);
}

// Having nothing to fill is a success with an empty list, whether no channel exists or no source
// was asked for. Targets are therefore worked out before the request is sent and before the first
// event.
TEST_F(MultiImport, NoTargetsSendNoRequest)
{
    database->exec("DELETE FROM channels");
    auto results = import(request("/feed.xml"));
    ASSERT_TRUE(results);
    EXPECT_TRUE(results.value().empty());
    auto nothing_asked = request("/feed.xml");
    nothing_asked.sources.clear();
    EXPECT_TRUE(import(nothing_asked).value().empty());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(events.taken().empty());
}

// The requests ask for clearing, so an import that deleted before the whole download was checked
// would lose the old guide here.
TEST_F(MultiImport, AnUnverifiedDownloadChangesNothing)
{
    std::string whole = feed(40);
    server.route("/html", GuideRoute { .content_type = "text/html", .body = "<html><body>Down</body></html>" });
    server.route("/short", GuideRoute { .body = whole, .delivery = GuideDelivery::ShortLength });
    // The 2 MiB of spaces follow a complete document, so the guide's own closing tag is not enough
    // to accept an interrupted transfer.
    server.route("/reset", GuideRoute { .body = whole + std::string(2 << 20, ' '), .delivery = GuideDelivery::Reset });
    // The last 300 bytes hold the closing tv tag and the final programmes, so the XML ends in the
    // middle of an element.
    server.route("/cut", GuideRoute { .body = whole.substr(0, whole.size() - 300) });
    // The title is closed by a desc tag, which makes the XML malformed although the outer elements
    // are closed.
    server.route("/broken", GuideRoute { .body = "<tv><programme start=\"20990501000000\" channel=\"one.uk\"><title>x</desc></programme></tv>" });
    server.route("/missing-status", GuideRoute { .status = 404, .body = "gone" });
    const std::string before = stored();
    const std::pair<const char*, std::string> cases[] = {
        { "/html?password=secret", "EPG response from " + redact_url(server.url("/html?password=secret")) + " contained no XMLTV data (channels/programmes); keeping existing EPG data" },
        { "/short", "Incomplete EPG download: expected " },
        { "/reset?password=secret", "EPG download for " + redact_url(server.url("/reset?password=secret")) + " was interrupted by a network error; keeping existing EPG data" },
        { "/cut", "EPG data from " + server.url("/cut") + " is incomplete or malformed" },
        { "/broken", "EPG data from " + server.url("/broken") + " is incomplete or malformed" },
        { "/missing-status", "HTTP error from EPG URL " + server.url("/missing-status") + ": HTTP status 404" },
    };
    // rfind with position 0 can match only at the start, so each text is compared as a prefix. The
    // password in two of the paths must not reach the error message.
    for (const auto& [path, error_start] : cases) {
        SCOPED_TRACE(path);
        auto results = import(request(path));
        ASSERT_FALSE(results);
        EXPECT_EQ(results.error().message.rfind(error_start, 0), 0u) << results.error().message;
        EXPECT_EQ(results.error().message.find("secret"), std::string::npos);
        EXPECT_EQ(stored(), before);
    }
    // Failed imports must not leave spool files behind either.
    EXPECT_TRUE(std::filesystem::is_empty(spool_dir.path()));
}

// A target's failure makes the whole call return an error, yet the work for the other targets is
// kept. A caller cannot conclude from an error that nothing was stored.
TEST_F(MultiImport, AFailingTargetTouchesOnlyItself)
{
    // Source a's old programmes cannot be deleted; source c's rows cannot be written.
    database->exec(R"(
        CREATE TRIGGER keep_a BEFORE DELETE ON programs WHEN OLD.source_id = 'a' BEGIN SELECT RAISE(FAIL, 'a is locked'); END;
        CREATE TRIGGER refuse_c BEFORE INSERT ON programs WHEN NEW.source_id = 'c' BEGIN SELECT RAISE(FAIL, 'c refused'); END;
        INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES ('e1', 'e', 'One', 'one.uk');
    )");
    server.route("/feed.xml", GuideRoute { .body = feed() });
    auto asked = request("/feed.xml");
    asked.sources.push_back(EpgSourceRef { "e", "Source e", false, 0, true });
    auto results = import(asked);
    ASSERT_FALSE(results);
    // a fails in the delete phase, before the writers reach c, and its reason is the one expected
    // in the answer.
    EXPECT_NE(results.error().message.find("a is locked"), std::string::npos) << results.error().message;
    // a keeps its old rows and gets nothing new (and no pins); e is stored; c wrote nothing.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE source_id = 'a'"), 1);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE source_id = 'e'"), 3);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE source_id = 'c'"), 0);
    // Pins follow stored programmes: a1 and a2 got none, while e1 was filled and is pinned.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channel_overrides WHERE stream_id IN ('a1', 'a2')"), 0);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channel_overrides WHERE stream_id = 'e1'"), 1);
}

}
}
