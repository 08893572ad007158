/*
 * Drives cache_entire_epg_db against a local guide server and checks its two outputs: a cache file
 * for the link, holding the whole guide, and the library database, which receives only programmes
 * matched to channels of the requested sources. In the fixture, request() builds the input and
 * import() runs it, while cached() and library() flatten the outputs to text. Tests compare those
 * texts across calls, since a failed import must change neither.
 */
#include "epg_test_support.h"

#include "core/redact.h"

#include "db/connection.h"
#include "db/statement.h"
#include "epg_streaming/cache_file.h"
#include "epg_streaming/cache_import.h"
#include "fakes/xmltv_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::epg_streaming {
namespace {

using fakes::GuideDelivery;
using fakes::GuideRoute;

// A programme's row id is its channel, "_" and its start. The two films share channel and start,
// hence one id, and the second replaces the first. The last programme has no channel, so its id
// begins with "_". The cache keeps the +02:00 offset, while the library converts it: 18:00 becomes
// 16:00 UTC.
const std::string GUIDE = R"(<?xml version="1.0"?>
<tv>
  <channel id="one.uk"><display-name>One</display-name><icon src="http://img/one.png"/></channel>
  <channel id="two.uk"><display-name>Two</display-name></channel>
  <programme start="20990501180000 +0200" stop="20990501190000 +0200" channel="one.uk"><title>Evening</title><desc>News</desc></programme>
  <programme start="20990501190000 +0200" stop="20990501200000 +0200" channel="two.uk"><title>Film</title></programme>
  <programme start="20990501190000 +0200" stop="20990501200000 +0200" channel="two.uk"><title>Film, later copy</title></programme>
  <programme start="20990501200000 +0200" stop="20990501210000 +0200"><title>No channel</title></programme>
</tv>
)";

// One query's rows of the cache file, one line each, columns joined by "|".
std::string cache_rows(const std::filesystem::path& path, const std::string& sql)
{
    // A read-only open does not create a missing file, so looking at the cache cannot bring it
    // into being.
    auto connection = db::Connection::open(path, SQLITE_OPEN_READONLY);
    if (!connection)
        return "<no file>";
    auto statement = db::Statement::prepare(connection.value().handle(), sql);
    if (!statement)
        return "<" + statement.error().message + ">";
    std::string out;
    while (statement.value().step().value_or(false)) {
        if (!out.empty())
            out += "\n";
        int columns = sqlite3_column_count(statement.value().handle());
        // NULL is spelled out to keep it apart from empty text: a channel without an icon ends in
        // "NULL", while the programme without a channel shows nothing between its bars.
        for (int i = 0; i < columns; ++i)
            out += (i ? "|" : "") + (statement.value().column_is_null(i) ? "NULL" : statement.value().column_text(i));
    }
    return out;
}

class CacheImport : public ::testing::Test {
protected:
    CacheImport()
        : database(testing::make_guide_database())
    {
        // Streams a1 and b1 carry the guide's two channel ids, one in each requested source. The
        // programme old_a sits on a stream that no channel row has, and shows what an import
        // leaves in place.
        database->exec(R"(
            INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES
              ('a1', 'a', 'One', 'one.uk'), ('b1', 'b', 'Two', 'two.uk');
            INSERT INTO programs (id, stream_id, title, start, end, source_id) VALUES
              ('old_a', 'a-old', 'Old', '2024-01-01T00:00:00.000Z', '2024-01-01T01:00:00.000Z', 'a');
        )");
    }

    CacheImportRequest request(const std::string& path, std::string link = "link-1")
    {
        CacheImportRequest request;
        request.epg_url = server.url(path);
        request.epg_link_id = std::move(link);
        request.sources = { EpgSourceRef { "a", "A", false, 0, true }, EpgSourceRef { "b", "B", false, 0, true } };
        return request;
    }

    Result<std::vector<EpgImportResult>> import(CacheImportRequest request)
    {
        ImportContext context;
        context.database = database->db;
        // The spool has a folder of its own, so a test can check that nothing stays behind there
        // without meeting the cache file.
        context.spool_folder = spool_dir.path();
        context.connect_timeout = std::chrono::milliseconds(2000);
        context.total_timeout = std::chrono::milliseconds(20'000);
        return cache_entire_epg_db(context, data_dir.path(), std::move(request));
    }

    // The name contains the link id, so this path only fits requests that keep the default
    // "link-1".
    std::filesystem::path cache_path() const { return data_dir.path() / "epg_cache_link-1.db"; }
    std::string cached() const
    {
        return cache_rows(cache_path(), "SELECT * FROM epg_channels ORDER BY id") + "\n--\n"
            + cache_rows(cache_path(), "SELECT * FROM programs ORDER BY id");
    }
    std::string library() const
    {
        // Programme ids come first, then after ";" the pinned streams as stream@source. In SQL,
        // joining anything with NULL gives NULL, and group_concat over no rows is NULL, so without
        // COALESCE a library with no pins would lose its programme list as well.
        return database->text("SELECT (SELECT group_concat(id, ',') FROM (SELECT id FROM programs ORDER BY id)) || ';' || "
                              "COALESCE((SELECT group_concat(stream_id || '@' || epg_source_id, ',') FROM "
                              "(SELECT * FROM epg_channel_overrides ORDER BY stream_id)), '')");
    }

    std::unique_ptr<testing::TestDatabase> database;
    fakes::XmltvServer server;
    testing::TempDir data_dir { "kemra-data" };
    testing::TempDir spool_dir { "kemra-spool" };
};

TEST_F(CacheImport, FillsTheCacheAndTheSourcesFromOneDownload)
{
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
    server.route("/guide.xml", GuideRoute { .body = GUIDE, .delivery = GuideDelivery::GzipMembers });
    testing::CapturedLog log;
    auto results = import(request("/guide.xml"));
    ASSERT_TRUE(results) << results.error().message;
    ASSERT_EQ(results.value().size(), 2u);
    EXPECT_EQ(results.value()[0].matched_programs, 1u);
    EXPECT_EQ(results.value()[0].inserted_programs, 1u);
    EXPECT_EQ(results.value()[1].inserted_programs, 2u); // both copies written; the later one wins the row
    // The total counts the programmes of the guide, including the one without a channel, not just
    // those that went to this source.
    EXPECT_EQ(results.value()[1].total_programs, 4u);

    // The whole guide with its own offsets; later duplicates replace earlier ones.
    EXPECT_EQ(cached(),
        "one.uk|One|http://img/one.png\ntwo.uk|Two|NULL\n--\n"
        "_2099-05-01T20:00:00+02:00||No channel|NULL|NULL|2099-05-01T20:00:00+02:00|2099-05-01T21:00:00+02:00\n"
        "one.uk_2099-05-01T18:00:00+02:00|one.uk|Evening|NULL|News|2099-05-01T18:00:00+02:00|2099-05-01T19:00:00+02:00\n"
        "two.uk_2099-05-01T19:00:00+02:00|two.uk|Film, later copy|NULL|NULL|2099-05-01T19:00:00+02:00|2099-05-01T20:00:00+02:00");
    // WAL mode is recorded in the database file itself, so this separate connection still sees it.
    EXPECT_EQ(cache_rows(cache_path(), "PRAGMA journal_mode"), "wal");
    // The library holds UTC; old programmes stay (only feed-locked ones are cleared), filled streams are pinned.
    EXPECT_EQ(library(), "a1_2099-05-01T16:00:00.000Z,b1_2099-05-01T17:00:00.000Z,old_a;a1@global_epg_link-1,b1@global_epg_link-1");
    EXPECT_EQ(database->text("SELECT title FROM programs WHERE stream_id = 'b1'"), "Film, later copy");
    EXPECT_EQ(log.lines_with("[EPG Cache] Locked 2 channel(s) this link filled to global_epg_link-1").size(), 1u);
    // The 3 are one programme for source a and two for b, counting the copy that was then
    // replaced.
    EXPECT_EQ(log.lines_with("[EPG Cache] Applied 3 programmes for 2 source(s)").size(), 1u);
    // The download must not outlive the import in the spool folder.
    EXPECT_TRUE(std::filesystem::is_empty(spool_dir.path()));
}

TEST_F(CacheImport, AFailedImportKeepsTheCacheAndTheGuides)
{
    server.route("/guide.xml", GuideRoute { .body = GUIDE });
    // A good import comes first, so there is a filled cache and library that a later failure could
    // damage.
    ASSERT_TRUE(import(request("/guide.xml")));
    const std::string cache_before = cached();
    const std::string library_before = library();

    std::string long_guide = GUIDE;
    // Hours wrap after 23, so start times repeat from i = 24 on, while the titles stay distinct.
    for (int i = 0; i < 400; ++i)
        long_guide.insert(long_guide.find("</tv>"),
            fmt::format("<programme start=\"20990502{:02}0000\" channel=\"one.uk\"><title>{}</title></programme>\n", i % 24, i));
    server.route("/html", GuideRoute { .content_type = "text/html", .body = "<html>Down</html>" });
    // "<tvshow" begins with the same letters as "<tv". This page therefore gets past the check
    // that turns /html away, and fails later for having no channels or programmes.
    server.route("/tvshow", GuideRoute { .content_type = "text/html", .body = "<html><tvshow>not a guide</tvshow></html>" });
    server.route("/empty-guide", GuideRoute { .body = "<tv></tv>" });
    server.route("/short", GuideRoute { .body = long_guide, .delivery = GuideDelivery::ShortLength });
    // The 2 MiB of spaces follow the closing tag, so a reset among them would leave well-formed
    // XML. The import must still fail, because the transfer did not finish.
    server.route("/reset", GuideRoute { .body = long_guide + std::string(2 << 20, ' '), .delivery = GuideDelivery::Reset });
    // Dropping the last 400 characters removes the closing tag and the final programmes. The
    // transfer itself is complete, so the fault shows only in the XML.
    server.route("/broken", GuideRoute { .body = long_guide.substr(0, long_guide.size() - 400) });
    server.route("/gone", GuideRoute { .status = 404, .body = "" });
    const std::pair<const char*, std::string> cases[] = {
        { "/html?password=secret", "EPG response from " + redact_url(server.url("/html?password=secret")) + " contained no XMLTV data; preserving existing cache" },
        { "/tvshow", "EPG response from " + server.url("/tvshow") + " contained no channels or programmes; preserving existing cache" },
        { "/empty-guide", "EPG response from " + server.url("/empty-guide") + " contained no channels or programmes" },
        { "/short", "Incomplete EPG download: expected " },
        { "/reset?password=secret", "EPG download for " + redact_url(server.url("/reset?password=secret")) + " was interrupted by a network error; preserving existing cache" },
        { "/broken", "EPG data from " + server.url("/broken") + " is incomplete or malformed" },
        { "/gone", "HTTP error from EPG URL " + server.url("/gone") + ": HTTP status 404" },
    };
    for (const auto& [path, error_start] : cases) {
        SCOPED_TRACE(path);
        auto results = import(request(path));
        ASSERT_FALSE(results);
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(results.error().message.rfind(error_start, 0), 0u) << results.error().message;
        // Two of the paths carry a password in the query, and the message must name the address
        // without it.
        EXPECT_EQ(results.error().message.find("secret"), std::string::npos);
        EXPECT_EQ(cached(), cache_before);
        EXPECT_EQ(library(), library_before);
    }
}

TEST_F(CacheImport, LinkIdsThatCouldNameAnotherFileAreRefused)
{
    server.route("/guide.xml", GuideRoute { .body = GUIDE });
    // The id becomes part of a file name, so separators, dots, colons and spaces are refused, as
    // are the empty id and one of 65 characters, just over the limit.
    for (std::string id : { std::string(), std::string("../kemra"), std::string("a/b"), std::string("file:x?mode=ro"),
             std::string("link 1"), std::string(65, 'a') }) {
        SCOPED_TRACE(id);
        auto results = import(request("/guide.xml", id));
        ASSERT_FALSE(results);
        EXPECT_EQ(results.error().message, "EPG link id must be 1 to 64 letters, digits, '_' or '-'");
    }
    // The id is checked before anything is fetched, so the server sees no request.
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(is_valid_epg_link_id(std::string(64, 'a')));
    EXPECT_TRUE(is_valid_epg_link_id("7f1c2e4a-9b6d-4c1e-8a3f-1234567890ab"));
}

TEST_F(CacheImport, NoSourceInNeedLeavesTheFileAlone)
{
    // Without channels neither source has anything to fill. The import then succeeds with an empty
    // list before contacting the server, which has no route for the guide in this test.
    database->exec("DELETE FROM channels");
    auto results = import(request("/guide.xml"));
    ASSERT_TRUE(results);
    EXPECT_TRUE(results.value().empty());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
}

}
}
