/*
 * Runs guide files from a temporary folder through the file import and checks the rows, counts and
 * errors that come out. The fixture starts with one stored programme, old_1, whose survival or
 * removal shows whether an import cleared the source's guide. The cases cover plain and gzip bytes
 * under misleading names, paths and contents that hold no guide, and a file cut off in the middle.
 * The last test skips the database and feeds a sampled file handle straight to the parser.
 */
#include "epg_test_support.h"

#include "epg_streaming/file_import.h"
#include "epg_streaming/xmltv_parser.h"
#include "fakes/xmltv_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace kemra::epg_streaming {
namespace {

// Programme i starts i minutes after midnight UTC and stops 59 seconds later: number 61 runs from
// 01:01:00 to 01:01:59. Starts repeat after 1440 programmes, when the hour wraps at 24.
std::string one_channel_guide(std::size_t programmes)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<tv>\n<channel id=\"one.uk\"><display-name>One</display-name></channel>\n";
    for (std::size_t i = 0; i < programmes; ++i)
        xml += fmt::format("<programme start=\"20990501{:02}{:02}00 +0000\" stop=\"20990501{:02}{:02}59 +0000\" "
                           "channel=\"one.uk\"><title>Show {}</title></programme>\n",
            i / 60 % 24, i % 60, i / 60 % 24, i % 60, i);
    return xml + "</tv>\n";
}

class FileImport : public ::testing::Test {
protected:
    FileImport()
        : database(testing::make_guide_database())
    {
        // Belongs to the same source as the imports below, so an import that clears the source
        // removes it.
        database->exec("INSERT INTO programs (id, stream_id, title, start, end, source_id) VALUES "
                       "('old_1', 'old', 'Old', '2024-01-01T00:00:00.000Z', '2099-01-01T00:00:00.000Z', 'src')");
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    Result<EpgImportResult> import(const std::string& path, bool clear = true)
    {
        ImportContext context;
        context.database = database->db;
        context.emit = events.emitter();
        FileParseRequest request;
        request.source_id = "src";
        request.file_path = path;
        request.channel_mappings = { { "one.uk", "s1", "One" } };
        // Set to a value other than zero so that a shift applied by mistake would show in the
        // stored start times.
        request.timeshift_hours = 3;
        request.clear_existing = clear;
        return parse_epg_file(context, std::move(request));
    }

    bool old_guide_kept() { return database->count("SELECT COUNT(*) FROM programs WHERE id = 'old_1'") == 1; }

    std::unique_ptr<testing::TestDatabase> database;
    testing::RecordedEvents events;
    testing::TempDir dir { "kemra-guides" };
};

TEST_F(FileImport, PlainAndGzipFilesByTheirBytesNotTheirNames)
{
    const std::string xml = one_channel_guide(5);
    const std::string gz = fakes::XmltvServer::gzip(xml);
    const std::pair<std::string, std::string> files[] = {
        { "plain.xml", xml },
        { "compressed.xml", gz },
        { "plain-named.gz", xml },
        { "members.xml.gz", fakes::XmltvServer::gzip(xml.substr(0, 100)) + fakes::XmltvServer::gzip(xml.substr(100)) },
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Each pass must insert its own five rows; only old_1 stays, since these imports do not
        // clear.
        database->exec("DELETE FROM programs WHERE id != 'old_1'");
        auto result = import(write(name, bytes), false);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value().inserted_programs, 5u);
        EXPECT_EQ(result.value().bytes_processed, bytes.size()); // the size on disk
        EXPECT_EQ(result.value().download_ms, 0u);
        EXPECT_TRUE(old_guide_kept());
        // A time shift is carried, never applied.
        EXPECT_EQ(database->text("SELECT start FROM programs WHERE title = 'Show 0'"), "2099-05-01T00:00:00.000Z");
        EXPECT_EQ(database->text("SELECT display_name FROM epg_channels WHERE source_id = 'src'"), "One");
    }
}

TEST_F(FileImport, FilesWithoutAGuideNeverCostTheOldOne)
{
    const std::string fifo = (dir.path() / "guide.fifo").string();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the import has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        { write("empty.xml", ""), "EPG file " + (dir.path() / "empty.xml").string() + " contained no XMLTV data "
                                                  "(channels/programmes); keeping existing EPG data" },
        { write("one.xml", "<"), "EPG file " + (dir.path() / "one.xml").string() + " contained no XMLTV data" },
        { write("page.html", "<html>not a guide</html>"), "EPG file " },
        { (dir.path() / "missing.xml").string(), "Failed to open EPG file" },
        { dir.path().string(), "EPG file " + dir.path().string() + " is not a regular file" },
        { fifo, "EPG file " + fifo + " is not a regular file" },
    };
    for (const auto& [path, error_start] : cases) {
        SCOPED_TRACE(path);
        auto result = import(path);
        ASSERT_FALSE(result);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // check that leaves the rest of the message free.
        EXPECT_EQ(result.error().message.rfind(error_start, 0), 0u) << result.error().message;
        EXPECT_TRUE(old_guide_kept());
    }
}

TEST_F(FileImport, ATruncatedFileImportsWhatItHolds)
{
    std::string xml = one_channel_guide(10);
    // The search for Show 6 finds the seventh programme, and the next opening tag belongs to Show
    // 7. Thirty characters further on lies the middle of that tag's start time, so seven
    // programmes are whole and the eighth is not.
    auto cut = xml.substr(0, xml.find("<programme", xml.find("Show 6")) + 30);
    auto result = import(write("cut.xml", cut));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value().total_programs, 7u);
    EXPECT_EQ(result.value().inserted_programs, 7u);
    EXPECT_FALSE(old_guide_kept()); // cleared as asked
}

TEST_F(FileImport, TheSampledHandleIsTheOneParsed)
{
    auto path = write("guide.xml", one_channel_guide(3));
    auto sampled = sample_epg_file(path);
    ASSERT_TRUE(sampled) << sampled.error().message;
    // On POSIX systems an open file stays readable after its name is removed, so the parse
    // succeeds only if it reads from the handle that was sampled and does not open the path again.
    std::filesystem::remove(path);
    std::size_t delivered = 0;
    BatchSink sink = [&](ProgramBatch&& batch) {
        delivered += batch.size();
        // Returning false would refuse the batch; true lets the parse run on to its end.
        return true;
    };
    auto parsed = parse_xmltv_stream(*sampled.value().guide, build_channel_lookup({ { "one.uk", "s1", "" } }), false, sink, {});
    EXPECT_EQ(delivered, 3u);
    EXPECT_TRUE(parsed.complete);
}

}
}
