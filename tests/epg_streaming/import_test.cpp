/*
 * Serves guides from a local test server, imports them into a test database and checks the rows,
 * counts, progress events and error texts. The fixture stores a previous guide for the source
 * first, so a test can tell a replaced guide from one that was left alone. Further tests reach the
 * import and the bulk load through their command bindings, where the JSON arguments and answers
 * are checked as well. The final test covers the timing log, whose source records collect until a
 * run-end command sums them up and starts a new run.
 */
#include "epg_test_support.h"

#include "dvr/dvr_state.h"
#include "epg_streaming/commands.h"
#include "epg_streaming/stream_import.h"
#include "epg_streaming/timing_log.h"
#include "fakes/xmltv_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

using fakes::GuideDelivery;
using fakes::GuideRoute;

// Three channels get the same number of programmes, but unmapped.uk has no channel element.
// Programme i starts i seconds after midnight at +0100, so starts within a channel differ as long
// as there are fewer than 86,400. The stop is the same throughout.
std::string guide(std::size_t programmes_per_channel = 3)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="one.uk"><display-name>One</display-name><icon src="http://img/one.png"/></channel>
  <channel id="two.uk"><display-name>Two</display-name></channel>
)";
    for (const char* channel : { "one.uk", "two.uk", "unmapped.uk" }) {
        for (std::size_t i = 0; i < programmes_per_channel; ++i)
            xml += fmt::format("  <programme start=\"20240501{:02}{:02}{:02} +0100\" stop=\"20240502000000 +0100\" "
                               "channel=\"{}\"><title>Show {}</title><desc>About &amp; more</desc></programme>\n",
                i / 3600, (i / 60) % 60, i % 60, channel, i);
    }
    return xml + "</tv>\n";
}

class StreamImport : public ::testing::Test {
protected:
    StreamImport()
        : database(testing::make_guide_database())
    {
        // The source's previous guide, which a failed import must leave alone.
        database->exec(R"(
            INSERT INTO programs (id, stream_id, title, start, end, source_id)
              VALUES ('old_1', 'old', 'Old show', '2024-04-01T00:00:00.000Z', '2099-01-01T00:00:00.000Z', 'src');
            INSERT INTO epg_channels VALUES ('old.uk', 'Old', '', 'src');
        )");
    }

    StreamParseRequest request(const std::string& path, bool clear_existing = true)
    {
        StreamParseRequest request;
        request.source_id = "src";
        request.source_name = "My source";
        request.epg_url = server.url(path);
        // The channel two.uk feeds two streams, so each of its programmes is stored twice, once
        // for s2 and once for s3.
        request.channel_mappings = { { "one.uk", "s1", "One" }, { "two.uk", "s2", "" }, { "two.uk", "s3", "" } };
        request.clear_existing = clear_existing;
        return request;
    }

    Result<EpgImportResult> import(StreamParseRequest request)
    {
        ImportContext context;
        context.database = database->db;
        context.emit = events.emitter();
        context.spool_folder = spool_dir.path();
        context.connect_timeout = std::chrono::milliseconds(2000);
        context.total_timeout = std::chrono::milliseconds(20'000);
        return stream_parse_epg(context, std::move(request));
    }

    // Besides finding old_1, this counts the rows of both tables, so a failed import that left
    // some new rows behind is caught as well.
    bool old_guide_kept()
    {
        return database->count("SELECT COUNT(*) FROM programs") == 1
            && database->count("SELECT COUNT(*) FROM programs WHERE id = 'old_1'") == 1
            && database->count("SELECT COUNT(*) FROM epg_channels") == 1;
    }

    std::unique_ptr<testing::TestDatabase> database;
    fakes::XmltvServer server;
    testing::RecordedEvents events;
    testing::TempDir spool_dir { "kemra-spool" };
};

TEST_F(StreamImport, PlainAndGzipGuidesFillTheLibrary)
{
    for (auto delivery : { GuideDelivery::Plain, GuideDelivery::Gzip, GuideDelivery::GzipWithoutHeader }) {
        SCOPED_TRACE(static_cast<int>(delivery));
        // Without this, rows from the delivery before, which carry the same ids, could hide one
        // that stored nothing.
        database->exec("DELETE FROM programs; DELETE FROM epg_channels;");
        server.route("/guide.xml", GuideRoute { .body = guide(), .delivery = delivery });
        auto result = import(request("/guide.xml"));
        ASSERT_TRUE(result) << result.error().message;
        const auto& r = result.value();
        EXPECT_EQ(r.source_id, "src");
        // Three channels with three programmes each make 9. The two mapped channels account for 6
        // matches, and the rows are 3 for s1 plus 3 each for s2 and s3, so the inserted count is 9
        // again by a different sum.
        EXPECT_EQ(r.total_programs, 9u);
        EXPECT_EQ(r.matched_programs, 6u);
        EXPECT_EQ(r.inserted_programs, 9u); // the "two.uk" programmes go to two streams
        EXPECT_EQ(r.unmatched_channels, 1u);
        // Comes to 3 although only two of the guide's channels match: it agrees with the number of
        // mapped streams, s1, s2 and s3.
        EXPECT_EQ(r.matched_channels, 3u);
        EXPECT_EQ(r.decompress_ms, 0u);
        EXPECT_GT(r.bytes_processed, 0u);
        EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs WHERE source_id = 'src'"), 9);
        // Midnight on 1 May at +0100 is 23:00 UTC on 30 April. The row id is the stream id, an
        // underscore and that UTC start.
        EXPECT_EQ(database->text("SELECT start FROM programs WHERE id = 's1_2024-04-30T23:00:00.000Z'"),
            "2024-04-30T23:00:00.000Z");
        EXPECT_EQ(database->text("SELECT description FROM programs WHERE stream_id = 's3' LIMIT 1"), "About & more");
        // Only one.uk and two.uk have a channel element; programmes that name unmapped.uk do not
        // create a channel row.
        EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channels WHERE source_id = 'src'"), 2);
        EXPECT_EQ(database->text("SELECT icon_url FROM epg_channels WHERE id = 'one.uk'"), "http://img/one.png");
    }
    EXPECT_EQ(server.last_user_agent(), DEFAULT_GUIDE_USER_AGENT);

    // The recorder belongs to the fixture, so this list holds the events of all three deliveries
    // in order.
    auto seen = events.taken();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].phase, "streaming");
    EXPECT_FALSE(seen[0].total_bytes);
    for (const auto& event : seen) {
        EXPECT_TRUE(event.phase == "streaming" || event.phase == "parsing" || event.phase == "inserting");
        EXPECT_EQ(event.source_id, "src");
    }
}

TEST_F(StreamImport, ImportWithoutClearingAddsBesideTheOldRows)
{
    server.route("/guide.xml", GuideRoute { .body = guide() });
    auto request_keep = request("/guide.xml", false);
    request_keep.user_agent = "MyPlayer/1.0";
    ASSERT_TRUE(import(request_keep));
    // Nine new rows beside old_1.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs"), 10);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channels WHERE id = 'old.uk'"), 0); // channels replaced
    EXPECT_EQ(server.last_user_agent(), "MyPlayer/1.0");

    auto blank_agent = request("/guide.xml");
    // An agent of nothing but spaces counts as not set, so the default is sent.
    blank_agent.user_agent = "   ";
    ASSERT_TRUE(import(blank_agent));
    EXPECT_EQ(server.last_user_agent(), DEFAULT_GUIDE_USER_AGENT);
}

TEST_F(StreamImport, GuideFromTheWildGetsItsTimesAndTextsWhateverTheDelivery)
{
    // Latin-1, zone names, shortened times, programmes without a stop, one unreadable time.
    const std::string body = testing::read_fixture("epg/latin1_guide.xml");
    // One line per row: id, title, subtitle and end, in id order, which is also time order within
    // a stream. In SQL, joining text with NULL gives NULL, and group_concat skips such rows. The
    // lines with a blank subtitle, and the last one with a blank end, therefore also show that
    // these columns hold empty text and not NULL.
    const std::string expected = "s-bbc_2002-02-23T19:00:00.000Z|£1000 Quiz|It’s back|2002-02-23T20:00:00.000Z\n"
                                 "s-bbc_2002-02-23T20:00:00.000Z|News||2002-02-23T21:00:00.000Z\n"
                                 "s-bbc_2002-02-23T21:00:00.000Z|Late||2002-02-23T22:00:00.000Z\n"
                                 "s-tele5_2002-02-23T23:00:00.000Z|Journal||2002-02-23T23:30:00.000Z\n"
                                 "s-tele5_2002-02-23T23:30:00.000Z|Météo||2002-02-24T00:30:00.000Z\n"
                                 "s-tele5_2002-02-24T00:30:00.000Z|Nuit||";
    for (auto delivery : { GuideDelivery::Plain, GuideDelivery::Gzip, GuideDelivery::GzipWithoutHeader }) {
        SCOPED_TRACE(static_cast<int>(delivery));
        database->exec("DELETE FROM programs; DELETE FROM epg_channels;");
        server.route("/wild.xml", GuideRoute { .body = body, .delivery = delivery });
        auto wild = request("/wild.xml");
        wild.channel_mappings = { { "tele5.fr", "s-tele5", "" }, { "bbc1.uk", "s-bbc", "" } };
        auto result = import(std::move(wild));
        ASSERT_TRUE(result) << result.error().message;
        // A programme is counted in the total even when it yields no row, hence 7 read and 6
        // stored.
        EXPECT_EQ(result.value().total_programs, 7u);
        EXPECT_EQ(result.value().inserted_programs, 6u);
        EXPECT_EQ(database->text("SELECT group_concat(id || '|' || title || '|' || subtitle || '|' || end, char(10)) "
                                 "FROM (SELECT * FROM programs ORDER BY id)"),
            expected);
        EXPECT_EQ(database->text("SELECT display_name FROM epg_channels WHERE id = 'tele5.fr'"), "Télé 5");
    }
}

TEST_F(StreamImport, BadDownloadsKeepTheStoredGuide)
{
    std::string whole = guide(40);
    // The last 200 characters take in the closing tv tag, the whole last programme and the end of
    // the one before it. A download cut like this is refused, while the file import accepts a
    // truncated file and keeps what it holds.
    std::string cut = whole.substr(0, whole.size() - 200);
    server.route("/html", GuideRoute { .content_type = "text/html", .body = "<html><body>Service down</body></html>" });
    server.route("/short", GuideRoute { .body = whole, .delivery = GuideDelivery::ShortLength });
    server.route("/reset", GuideRoute { .body = whole + std::string(2 << 20, ' '), .delivery = GuideDelivery::Reset });
    server.route("/cut", GuideRoute { .body = cut });
    server.route("/broken", GuideRoute { .body = "<tv><programme channel=\"one.uk\"><title>x</desc></programme></tv>" });
    // The first two bytes are the gzip signature, but the x after them is not the deflate method
    // number that a gzip header needs. The failure is reported as a response without guide data,
    // not as a malformed guide.
    server.route("/bad-gzip", GuideRoute { .body = "\x1f\x8b" + std::string(64, 'x') });
    // The body is a usable guide, so only the status can make this import fail.
    server.route("/error", GuideRoute { .status = 500, .body = guide() });
    // A redirect must not lead to a local file any more than a file URL given directly, which is
    // also among the cases.
    server.redirect("/to-file", "file:///etc/hostname");

    struct Case {
        std::string url;
        std::string error_start;
    };
    // Only the start of each message is compared, since what follows can depend on the system, the
    // network library or the server's port.
    const Case cases[] = {
        { server.url("/html"), "EPG response from My source (src) contained no XMLTV data" },
        { server.url("/short"), "Incomplete EPG download: expected " },
        { server.url("/reset"), "EPG download for My source (src) was interrupted by a network error" },
        { server.url("/cut"), "EPG data from My source (src) is incomplete or malformed" },
        { server.url("/broken"), "EPG data from My source (src) is incomplete or malformed" },
        { server.url("/bad-gzip"), "EPG response from My source (src) contained no XMLTV data" },
        { server.url("/error"), "HTTP error from EPG URL " + server.url("/error") + ": HTTP status 500" },
        { server.url("/missing"), "HTTP error from EPG URL " },
        { server.url("/to-file"), "Failed to download EPG from " },
        { "file:///etc/hostname", "Failed to download EPG from file:///etc/hostname: " },
        { "http://127.0.0.1:1/guide.xml", "Failed to download EPG from " },
    };
    // The cases share one database, so damage done by one of them also fails those after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = request("/");
        r.epg_url = c.url;
        auto result = import(r);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message.rfind(c.error_start, 0), 0u) << result.error().message;
        EXPECT_TRUE(old_guide_kept());
    }
}

TEST_F(StreamImport, GuideWithoutMatchesStillReplacesWhenAsked)
{
    server.route("/guide.xml", GuideRoute { .body = guide() });
    auto r = request("/guide.xml");
    // None of the guide's channels is mapped, yet the guide itself is valid. The import therefore
    // succeeds, clears the old programmes and stores both declared channels with no programmes at
    // all.
    r.channel_mappings = { { "nothing", "s9", "" } };
    auto result = import(r);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().inserted_programs, 0u);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs"), 0);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM epg_channels WHERE source_id = 'src'"), 2);
}

TEST_F(StreamImport, LargeGuideGoesThroughTheSpoolInBatches)
{
    // 60,000 copies: two full batches and a partial one.
    server.route("/big.xml.gz", GuideRoute { .body = guide(20'000), .delivery = GuideDelivery::Gzip });
    auto result = import(request("/big.xml.gz"));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().matched_programs, 40'000u);
    EXPECT_EQ(result.value().inserted_programs, 60'000u);
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM programs"), 60'000);
    // The spool file has no name and is gone with the import.
    EXPECT_TRUE(std::filesystem::is_empty(spool_dir.path()));
}

TEST(EpgCommands, StreamParseThroughTheBindingAndArgumentErrors)
{
    testing::TestApp test;
    auto database = testing::make_guide_database();
    // The command is given no database of its own; it finds one through this managed state, which
    // has to be in place before the command runs.
    test.app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database->db }));
    fakes::XmltvServer server;
    server.route("/g.xml", GuideRoute { .body = guide() });
    auto bindings = commands();
    auto find = [&](const std::string& name) {
        return *std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.name == name; });
    };
    // Adding or removing a command changes this count.
    ASSERT_EQ(bindings.size(), 7u);

    Json args {
        { "sourceId", "src" },
        { "sourceName", "Src" },
        { "epgUrl", server.url("/g.xml") },
        { "channelMappings", Json::parse(R"([["one.uk","s1","One"],{"epg_channel_id":"two.uk","stream_id":"s2","channel_name":""}])") },
        { "advancedEpgMatching", false },
        { "timeshiftHours", 1.5 },
        { "clearExisting", true },
    };
    auto answer = testing::run_command(test.app, find("stream_parse_epg"), args);
    ASSERT_TRUE(answer) << answer.error().message;
    // Three programmes for s1 and three for s2, as two.uk is mapped just once here.
    EXPECT_EQ(answer.value()["inserted_programs"], 6);
    // Counts the members of the answer, so a new field in the result has to be reflected here.
    EXPECT_EQ(answer.value().size(), 13u);

    auto bad = args;
    // An array with two values is an error that names the argument, the command and the length
    // found; the missing name is not filled in.
    bad["channelMappings"] = Json::parse(R"([["one.uk","s1"]])");
    auto refused = testing::run_command(test.app, find("stream_parse_epg"), bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "invalid args `channelMappings` for command `stream_parse_epg`: invalid length "
                                       "2, expected struct ChannelMapping with 3 elements");

    auto missing = args;
    // This flag has no default: leaving it out fails the command, so a caller has to say whether
    // the stored guide is cleared.
    missing.erase("clearExisting");
    EXPECT_EQ(testing::run_command(test.app, find("stream_parse_epg"), missing).error().message,
        "command stream_parse_epg missing required key clearExisting");

    auto failing = args;
    // The server has no route for this path. The command puts its own prefix in front of the
    // import's error text.
    failing["epgUrl"] = server.url("/nothing");
    EXPECT_EQ(testing::run_command(test.app, find("stream_parse_epg"), failing).error().message.rfind(
                  "Stream parse EPG failed: HTTP error from EPG URL ", 0),
        0u);

    // Bulk load: the start drops, the finish answers at once and rebuilds in the background.
    EXPECT_TRUE(testing::run_command(test.app, find("epg_bulk_load_start"), Json::object()));
    // The start drops three of the four indexes matching this pattern and leaves one in place.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_programs_%'"), 1);
    EXPECT_EQ(testing::run_command(test.app, find("epg_bulk_load_finish"), Json::object()).value(), Json {});
    // Polls for up to 200 * 20 ms = 4 seconds, until the background rebuild has brought back all
    // four indexes. The loop only limits the wait; the check after it decides.
    for (int i = 0; i < 200 && database->count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_programs_%'") < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_programs_%'"), 4);
}

TEST(EpgTiming, RecordsAndRunSummaries)
{
    testing::TestApp test;
    // The folder exists from the start, so when no log file appears in the first half, the switch
    // is the reason and not a missing folder.
    std::filesystem::create_directories(test.app.paths().data);
    auto path = test.app.paths().data / TIMING_LOG_FILE;
    auto bindings = commands();
    auto binding = *std::find_if(
        bindings.begin(), bindings.end(), [](const auto& b) { return b.name == "epg_timing_run_end"; });

    // While timing is off, neither a record nor a run end creates the file, and the command still
    // succeeds.
    set_epg_timing_enabled_for_tests(false);
    EpgImportResult result;
    result.inserted_programs = 5;
    result.download_ms = 7;
    append_epg_timing_record(test.app, "s", "S", "http://u:p@host/x.xml?password=secret", result);
    EXPECT_EQ(testing::run_command(test.app, binding, Json::object()).value(), Json {});
    EXPECT_FALSE(std::filesystem::exists(path));

    set_epg_timing_enabled_for_tests(true);
    EXPECT_TRUE(testing::run_command(test.app, binding, Json::object())); // no records yet
    // The address carries a user name, a password and a query password, which the checks below
    // look for in the written line.
    append_epg_timing_record(test.app, "s", "S", "http://u:p@host/x.xml?password=secret", result);
    append_epg_timing_record(test.app, "t", "T", "http://host/y.xml", result);
    EXPECT_TRUE(testing::run_command(test.app, binding, Json { { "alignmentMaxMs", 12 }, { "sourcesFailed", 0 } }));
    EXPECT_TRUE(testing::run_command(test.app, binding, Json::object()));
    // The switch is set without an application handle, so it is put back to off for the tests that
    // follow in the same process.
    set_epg_timing_enabled_for_tests(false);

    std::vector<Json> lines;
    std::istringstream text(testing::read_text(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(Json::parse(line));
    // In order: the summary of a run without records, the two source records, the summary with
    // arguments, and a last summary without records.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["sources"], 0);
    EXPECT_EQ(lines[0]["wall_ms"], 0);
    EXPECT_EQ(lines[1]["source_id"], "s");
    EXPECT_EQ(lines[1]["download_ms"], 7);
    EXPECT_EQ(lines[1]["url"].get<std::string>().find("secret"), std::string::npos);
    EXPECT_EQ(lines[1]["url"].get<std::string>().find("u:p@"), std::string::npos);
    // The first 19 characters are the date and time up to the seconds. The offset is searched for
    // after them because a fraction may stand in between.
    EXPECT_EQ(lines[1]["ts"].get<std::string>().substr(19).find("+00:00") != std::string::npos, true);
    EXPECT_EQ(lines[3]["kind"], "run");
    EXPECT_EQ(lines[3]["sources"], 2);
    // Both records reported 5 inserted programmes, and the run adds them up.
    EXPECT_EQ(lines[3]["total_inserted"], 10);
    EXPECT_EQ(lines[3]["alignment_max_ms"], 12);
    // The caller passed no value for this one, and it reads as null, not as 0.
    EXPECT_TRUE(lines[3]["sources_ok"].is_null());
    EXPECT_EQ(lines[4]["sources"], 0); // the second summary starts a new run
    // Members in ascending byte order, compact, one line each.
    auto raw = testing::read_text(path);
    // The first newline ends the empty run's summary, so the first source record must begin right
    // after it, with this member in front.
    EXPECT_EQ(raw.find("{\"bytes_processed\":"), raw.find('\n') + 1);

    // A whole second is written without a fraction; 1500 ms gives one second and three digits of
    // milliseconds.
    EXPECT_EQ(timing_timestamp(std::chrono::system_clock::time_point {}), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(timing_timestamp(std::chrono::system_clock::time_point { std::chrono::milliseconds(1500) }),
        "1970-01-01T00:00:01.500+00:00");
}

}
}
