/*
 * Calls the commands by name with JSON arguments and checks each answer together with what it left
 * in the database, on disk or in the recorder. DvrCommands hands the fixture's state to app in its
 * constructor, so that call() works from the start of a test, and schedule() turns a request body
 * into a row id. RecordingFiles adds a temporary recordings folder and puts rows straight into
 * dvr_recordings, which lets a row and its files disagree on purpose. Times are offsets from T,
 * which the cases treat as the present.
 */
#include "dvr/dvr_fixture.h"
#include "dvr/recording_files.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace kemra::dvr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Leaves out the paddings and the optional fields, so a test that does not set them gets the
// command's defaults. An end of 0 means recording until stopped.
Json request(std::int64_t start, std::int64_t end)
{
    return Json { { "source_id", "src" }, { "channel_id", "ch" }, { "channel_name", "One" }, { "program_title", "News" },
        { "scheduled_start", start }, { "scheduled_end", end } };
}

class DvrCommands : public DvrFixture {
protected:
    DvrCommands() { app.manage(state); }

    // Returns the new row's id, or 0 after a non-fatal failure. The ASSERT macros return without a
    // value and so cannot be used in a function that returns one; after a refused call the test
    // goes on with id 0.
    std::int64_t schedule(Json body)
    {
        auto id = call("schedule_recording", { { "request", std::move(body) } });
        EXPECT_TRUE(id) << id.error().message;
        return id ? id.value().get<std::int64_t>() : 0;
    }
};

// With the default start padding of 60 seconds a programme at T + 600 is due at T + 540 and waits,
// while one at T + 30 was due at T - 30 and starts with the call.
TEST_F(DvrCommands, ScheduleRecordingStartsAtOnceOnlyWhenThePaddedStartHasCome)
{
    struct Case {
        const char* name;
        Json body;
        bool started;
    };
    auto quick = request(T, 0);
    quick["start_padding_sec"] = 0;
    quick["end_padding_sec"] = 0;
    // Even with the default end padding of 300 seconds the end lies at T - 3300, so the whole
    // window is past; it is started all the same.
    auto catch_up = request(T - 7200, T - 3600);
    const Case cases[] = {
        { "ten minutes ahead", request(T + 600, T + 2400), false },
        { "thirty seconds ahead", request(T + 30, T + 1800), true },
        { "quick record until stopped", quick, true },
        { "programme already over: a catch-up", catch_up, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = schedule(c.body);
        EXPECT_EQ(status(id), c.started ? "recording" : "scheduled");
        if (c.started) {
            EXPECT_TRUE(recorder->wait_active(id));
        }
    }
}

TEST_F(DvrCommands, ScheduleRecordingFillsDefaultsAndRefusesAMalformedRequest)
{
    auto body = request(T + 600, T + 2400);
    // An explicit null and a missing key must come out alike: these two are null, recurrence is
    // absent, and all three read back as std::nullopt.
    body["series_match_title"] = nullptr;
    body["stream_url"] = nullptr;
    auto id = schedule(body);
    auto row = get_schedule(*database->db, id).value().value();
    EXPECT_EQ(row.start_padding_sec, 60);
    EXPECT_EQ(row.end_padding_sec, 300);
    EXPECT_EQ(row.series_match_title, std::nullopt);
    EXPECT_EQ(row.recurrence, std::nullopt);
    EXPECT_EQ(row.stream_url, std::nullopt);

    auto without_title = request(T, T + 1);
    without_title.erase("program_title");
    auto refused = call("schedule_recording", { { "request", without_title } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "invalid args `request` for command `schedule_recording`: missing field `program_title`");
    auto fraction = request(T, T + 1);
    fraction["scheduled_start"] = 1.5;
    EXPECT_FALSE(call("schedule_recording", { { "request", fraction } }));
    // The one row is that of the accepted request, so neither refusal left a row behind.
    EXPECT_EQ(database->count("SELECT COUNT(*) FROM dvr_schedules"), 1);
}

TEST_F(DvrCommands, CancelRecording)
{
    auto waiting = schedule(request(T + 600, T + 2400));
    auto running = schedule(request(T + 10, T + 1800));
    ASSERT_TRUE(recorder->wait_active(running));
    // Left recording with nothing behind it (its run never got going).
    database->exec(fmt::format("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
                               "scheduled_end, status, created_at) VALUES ('src', 'ch', 'One', 'x', {}, {}, 'recording', 1)",
        T - 60, T + 60));
    auto handleless = database->count("SELECT MAX(id) FROM dvr_schedules");

    struct Case {
        const char* name;
        std::int64_t id;
        const char* status;
        bool stop_asked;
    };
    // A row in status recording gets a stop even if no run stands behind it; a waiting one is only
    // marked. An unknown id is answered with null like a success and asks for no stop.
    const Case cases[] = {
        { "waiting", waiting, "canceled", false },
        { "recording", running, "canceled", true },
        { "recording without a run", handleless, "canceled", true },
        { "unknown", 999, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = call("cancel_recording", { { "id", c.id } });
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer.value(), nullptr);
        // An empty status marks the case without a row: *c.status is then the terminating zero, so
        // the expected count is 0.
        EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_schedules WHERE id = {} AND status = '{}'", c.id, c.status)),
            *c.status ? 1 : 0);
        auto stops = recorder->stops();
        EXPECT_EQ(std::count(stops.begin(), stops.end(), c.id), c.stop_asked ? 1 : 0);
    }
    // The stopped run wrote nothing over the cancel.
    EXPECT_THAT(state->scheduler->wait_for_tasks({ running }, std::chrono::steady_clock::now() + std::chrono::seconds(10)), IsEmpty());
    EXPECT_EQ(status(running), "canceled");
}

TEST_F(DvrCommands, UpdateScheduleSettingsRefusesPaddingsTheRowCouldNotHold)
{
    auto id = schedule([] {
        auto body = request(T + 600, T + 2400);
        body["recurrence"] = "daily";
        return body;
    }());
    ASSERT_TRUE(call("update_schedule_settings", { { "id", id }, { "startPaddingSec", 120 }, { "endPaddingSec", 0 }, { "recurrence", nullptr } }));
    auto row = get_schedule(*database->db, id).value().value();
    EXPECT_EQ(row.start_padding_sec, 120);
    EXPECT_EQ(row.recurrence, std::nullopt);

    // One above the largest and one below the smallest signed 32-bit value. Cut to 32 bits they
    // would turn into -2147483648 and 2147483647, so they have to be refused before they are
    // stored.
    for (std::int64_t padding : { std::int64_t(2147483648), std::int64_t(-2147483649) }) {
        auto refused = call("update_schedule_settings", { { "id", id }, { "startPaddingSec", 0 }, { "endPaddingSec", padding }, { "recurrence", "daily" } });
        ASSERT_FALSE(refused);
        EXPECT_THAT(refused.error().message, StartsWith("Failed to update schedule settings: Padding"));
    }
    EXPECT_TRUE(get_schedule(*database->db, id));
    EXPECT_EQ(get_schedule(*database->db, id).value()->end_padding_sec, 0);
}

TEST_F(DvrCommands, ConflictCheckSeesWhatThePageReportedPlaying)
{
    database->exec("INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('src', '1')");
    auto check = [&] {
        return call("check_schedule_conflicts", { { "sourceId", "src" }, { "channelId", "ch" }, { "start", T }, { "end", T + 60 } });
    };
    EXPECT_EQ(check().value()["has_conflict"], false);
    // The stream plays on another channel than the one asked about: the source is what counts.
    ASSERT_TRUE(call("update_playing_stream",
        { { "sourceId", "src" }, { "channelId", "other" }, { "channelName", "Two" }, { "streamUrl", nullptr }, { "isPlaying", true } }));
    EXPECT_EQ(check().value()["message"], "Conflict: you are currently watching this source");
    ASSERT_TRUE(call("update_playing_stream",
        { { "sourceId", nullptr }, { "channelId", nullptr }, { "channelName", nullptr }, { "streamUrl", nullptr }, { "isPlaying", false } }));
    EXPECT_EQ(check().value()["has_conflict"], false);

    auto fraction = call("check_schedule_conflicts", { { "sourceId", "src" }, { "channelId", "ch" }, { "start", 1.5 }, { "end", T } });
    ASSERT_FALSE(fraction);
    EXPECT_THAT(fraction.error().message, HasSubstr("`start`"));
}

class RecordingFiles : public DvrCommands {
protected:
    RecordingFiles()
    {
        // Makes folder a recordings folder, which the delete and thumbnail tests depend on. As a
        // member it is constructed before this body runs, and the base class has set up the
        // database by then.
        database->exec(fmt::format("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '{}')", folder.path().string()));
    }

    // A recording row pointing at `file` and `thumbnail` (either may be empty).
    std::int64_t add_row(const std::string& file, const std::string& thumbnail)
    {
        // Both paths are spliced in as SQL literals, so they must not contain a single quote. An
        // empty thumbnail becomes an unquoted NULL, not an empty string.
        database->exec(fmt::format("INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, scheduled_start, scheduled_end, "
                                   "status, created_at, thumbnail_path) VALUES ('{}', 'f', 'One', 'News', 1, 2, 'completed', 1, {})",
            file, thumbnail.empty() ? "NULL" : fmt::format("'{}'", thumbnail)));
        // The largest id is the row just added as long as ids only grow. The tests count on that
        // too when they name a thumbnail after an id not yet given out.
        return database->count("SELECT MAX(id) FROM dvr_recordings");
    }
    std::filesystem::path write(const std::filesystem::path& path, std::size_t size = 4)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    std::int64_t rows() const { return database->count("SELECT COUNT(*) FROM dvr_recordings"); }

    kemra::testing::TempDir folder;
};

TEST_F(RecordingFiles, DeleteRemovesTheFileAndThumbnailOnlyWhenAsked)
{
    auto file = write(folder / "News.ts");
    auto kept = add_row(file.string(), write(folder / ".thumbnails" / "1.jpg").string());
    ASSERT_TRUE(call("delete_recording", { { "id", kept }, { "deleteFile", false } }));
    EXPECT_TRUE(std::filesystem::exists(file));

    // A thumbnail is deleted only under its own row's id, hence kept + 1 for the row about to be
    // added. The id of the deleted row must not be given out again.
    auto id = add_row(file.string(), write(folder / ".thumbnails" / fmt::format("{}.jpg", kept + 1)).string());
    ASSERT_TRUE(call("delete_recording", { { "id", id }, { "deleteFile", true } }));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder / ".thumbnails" / fmt::format("{}.jpg", id)));

    // The file already gone: the thumbnail still goes, and so does the row.
    auto gone = add_row((folder / "Gone.ts").string(), write(folder / ".thumbnails" / fmt::format("{}.jpg", id + 1)).string());
    ASSERT_TRUE(call("delete_recording", { { "id", gone }, { "deleteFile", true } }));
    EXPECT_FALSE(std::filesystem::exists(folder / ".thumbnails" / fmt::format("{}.jpg", gone)));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / ".thumbnails" / "1.jpg"));
}

TEST_F(RecordingFiles, DeleteRefusesWhatIsNoRecordingFileAndKeepsTheRow)
{
    // The target lies inside the recordings folder, so Link.ts is refused for being a link and not
    // for where it leads.
    auto target = write(folder / "elsewhere" / "precious.ts");
    std::filesystem::create_symlink(target, folder / "Link.ts");
    std::filesystem::create_directories(folder / "Folder.ts");
    auto wrong_name = write(folder / "notes.txt");
    auto recording = write(folder / "Real.ts");
    std::filesystem::create_symlink(target, folder / ".thumbnails-link.jpg");
    kemra::testing::TempDir videos;
    auto holiday = write(videos / "holiday.mkv");
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_symlink(videos.path(), folder / "sub" / "escape");

    struct Case {
        const char* name;
        std::string file;
        std::string thumbnail;
    };
    // In the two thumbnail cases the video is a proper recording and must survive, so the
    // thumbnail has to be checked before the video is removed. The path with .. climbs from sub to
    // folder and on to its parent, then down into videos; it relies on both temporary folders
    // sharing a parent, and as plain text it still begins with the recordings folder.
    const Case cases[] = {
        { "a link", (folder / "Link.ts").string(), "" },
        { "a folder", (folder / "Folder.ts").string(), "" },
        { "not a recording's name", wrong_name.string(), "" },
        { "a thumbnail of another name", recording.string(), (folder / ".thumbnails" / "x.jpg").string() },
        { "a thumbnail outside its folder", recording.string(), (folder / "1.jpg").string() },
        { "a video outside the recordings folders", holiday.string(), "" },
        { "a video reached through a linked folder", (folder / "sub" / "escape" / "holiday.mkv").string(), "" },
        { "a video reached through ..", (folder / "sub" / ".." / ".." / videos.path().filename() / "holiday.mkv").string(), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = add_row(c.file, c.thumbnail);
        auto refused = call("delete_recording", { { "id", id }, { "deleteFile", true } });
        ASSERT_FALSE(refused);
        EXPECT_THAT(refused.error().message, StartsWith("Failed to delete recording file: refusing to delete"));
        EXPECT_EQ(database->count(fmt::format("SELECT COUNT(*) FROM dvr_recordings WHERE id = {}", id)), 1);
        database->exec(fmt::format("DELETE FROM dvr_recordings WHERE id = {}", id));
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(wrong_name));
    EXPECT_TRUE(std::filesystem::exists(recording));
    EXPECT_TRUE(std::filesystem::exists(holiday));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Folder.ts"));
}

TEST_F(RecordingFiles, ThumbnailOutcomes)
{
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    auto without = add_row((folder / "a.ts").string(), "");
    EXPECT_EQ(call("get_recording_thumbnail", { { "recordingId", without } }).value(), nullptr);

    auto good = add_row((folder / "b.ts").string(), (folder / ".thumbnails" / fmt::format("{}.jpg", without + 1)).string());
    std::filesystem::create_directories(folder / ".thumbnails");
    // The length is given because the third byte is zero and would end a plain C string. In base64
    // the bytes ff d8 00 give "/9gA", and the lone 7f gives "fw" with two padding signs.
    std::ofstream(folder / ".thumbnails" / fmt::format("{}.jpg", good), std::ios::binary) << std::string("\xff\xd8\x00\x7f", 4);
    EXPECT_EQ(call("get_recording_thumbnail", { { "recordingId", good } }).value(), "/9gAfw==");

    // Apart from other, each path carries the id its row is about to get, so a wrong name cannot
    // be the reason for the null. What is left is the intended flaw: no file, one byte too many, a
    // link, or a folder that is not a recordings folder.
    auto missing = add_row((folder / "c.ts").string(), (folder / ".thumbnails" / fmt::format("{}.jpg", good + 1)).string());
    auto large = add_row((folder / "d.ts").string(), write(folder / ".thumbnails" / fmt::format("{}.jpg", missing + 1), THUMBNAIL_MAX_BYTES + 1).string());
    auto linked_target = write(folder / "secret.jpg");
    std::filesystem::create_symlink(linked_target, folder / ".thumbnails" / fmt::format("{}.jpg", large + 1));
    auto linked = add_row((folder / "e.ts").string(), (folder / ".thumbnails" / fmt::format("{}.jpg", large + 1)).string());
    auto other = add_row((folder / "f.ts").string(), linked_target.string());
    kemra::testing::TempDir elsewhere;
    auto outside_id = other + 1;
    auto outside = add_row((folder / "g.ts").string(), write(elsewhere / ".thumbnails" / fmt::format("{}.jpg", outside_id)).string());
    // Where a deletion refuses such paths with an error, reading treats them as no thumbnail and
    // succeeds with null.
    for (auto id : { missing, large, linked, other, outside }) {
        SCOPED_TRACE(id);
        auto answer = call("get_recording_thumbnail", { { "recordingId", id } });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer.value(), nullptr);
    }
    EXPECT_THAT(log.text(), HasSubstr("[DVR] Thumbnail file not found or unreadable:"));

    auto unknown = call("get_recording_thumbnail", { { "recordingId", 999 } });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Recording not found");
}

TEST_F(RecordingFiles, ConvertAnswersTheConvertersRefusal)
{
    auto id = add_row(write(folder / "News.ts").string(), "");
    struct Case {
        std::int64_t id;
        const char* format;
        const char* error;
    };
    // The command puts its own prefix before the converter's message and passes the rest on
    // unchanged.
    const Case cases[] = {
        { id, "avi", "Failed to convert recording: Unsupported conversion format: avi" },
        { 999, "mp4", "Failed to convert recording: Recording not found" },
    };
    for (const auto& c : cases) {
        auto answer = call("convert_recording", { { "recordingId", c.id }, { "targetFormat", c.format } });
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, c.error);
    }
}

}
}
