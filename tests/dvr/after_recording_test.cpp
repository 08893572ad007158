/*
 * Runs the steps that follow a recording, a thumbnail and an optional conversion, and checks the
 * database row, the events and the log. The fixture writes the file, adds its row with a status
 * and hands both to the finishing function. Most tests replace FFmpeg with a shell script that
 * succeeds or fails on demand; the last one uses the real program. The target format is read from
 * dvr_settings, so a test sets it before the finishing call.
 */
#include "db_support/test_database.h"
#include "dvr/ffmpeg_fixtures.h"
#include "dvr/recorder/after_recording.h"
#include "dvr/recorder/dvr_event.h"
#include "dvr/recorder/fake_recorder_shell.h"
#include "dvr/recordings.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

namespace fs = std::filesystem;

// Writes the file it is told to write (its last argument); a thumbnail run
// (with "-ss") or a conversion fails when asked to.
std::string stand_in(bool thumbnail_fails, bool conversion_fails)
{
    // The empty loop leaves the last argument in last. The spaces around $* let -ss match as a
    // whole word, even at either end. Doubled braces are literal ones for fmt, and ${last#file:}
    // drops a leading "file:" to get a plain path.
    return fmt::format("for last; do :; done; case \" $* \" in *' -ss '*) fail={} ;; *) fail={} ;; esac; "
                       "[ $fail = 1 ] && {{ echo 'it broke' >&2; exit 1; }}; printf made > \"${{last#file:}}\"",
        thumbnail_fails ? 1 : 0, conversion_fails ? 1 : 0);
}

class AfterRecording : public ::testing::Test {
protected:
    kemra::testing::TestDatabase database;
    kemra::testing::TempDir dir { "kemra-after" };
    fs::path folder = dir / "rec";
    std::shared_ptr<dvr::testing::FakeRecorderShell> shell = std::make_shared<dvr::testing::FakeRecorderShell>();
    kemra::testing::CapturedLog log { { "kemra::dvr" } };

    // Keeps a file that is already there, so a test can put an empty file or a real clip in place
    // first.
    AfterRecordingInputs inputs(const std::string& name, RecordingStatus status, const fs::path& ffmpeg)
    {
        auto path = folder / name;
        if (!fs::exists(path))
            kemra::testing::write_text(path, "ts data");
        auto id = add_recording(*database.db, NewRecording { 7, path.string(), name, "One", "News", 1, 2 }).value();
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(update_recording_status(*database.db, id, status, std::nullopt, std::nullopt, std::nullopt));
        DvrSchedule schedule;
        schedule.id = 7;
        schedule.channel_name = "One";
        schedule.program_title = "News";
        return AfterRecordingInputs { schedule, shell, ffmpeg, path.string(), folder.string(), database.db, id,
            std::make_shared<RunningConversions>() };
    }

    fs::path script(const std::string& body) { return write_fake_ffmpeg(dir / "tools", body); }

    void format(const std::string& value)
    {
        database.exec(fmt::format("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('auto_convert_format', '{}')", value));
    }

    // Reads the row anew, so a test sees what the run stored and not the inputs it passed in.
    DvrRecording row(std::int64_t id) const { return get_recording(*database.db, id).value().value(); }
};

TEST_F(AfterRecording, ConvertsOnlyForAnExactFormatNameAndThenAnnouncesItAgain)
{
    struct Case {
        std::string setting;
        std::optional<std::string> extension; // none: not converted
    };
    // Case does not matter, as MKV gives .mkv, but a leading space or quotes around the name are
    // not trimmed away and mean no conversion.
    const Case cases[] = {
        { "MKV", ".mkv" },
        { "mp4", ".mp4" },
        { " mp4", std::nullopt },
        { "\"mp4\"", std::nullopt },
        { "none", std::nullopt },
        { "", std::nullopt },
        { "avi", std::nullopt },
    };
    auto ffmpeg = script(stand_in(false, false));
    int n = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE("auto_convert_format '" + test.setting + "'");
        format(test.setting);
        // The shell keeps its events for the whole test, so each round counts from here.
        auto before = shell->events().size();
        auto in = inputs(fmt::format("rec{}.ts", n++), RecordingStatus::Completed, ffmpeg);
        finish_completed_recording(in);

        auto after = row(in.recording_id);
        // The thumbnail is expected in every round, converted or not, and is named after the
        // recording's id.
        EXPECT_EQ(after.thumbnail_path, (folder / ".thumbnails" / fmt::format("{}.jpg", in.recording_id)).string());
        auto events = shell->events();
        if (!test.extension) {
            EXPECT_EQ(after.file_path, in.file_path);
            EXPECT_EQ(events.size(), before);
            continue;
        }
        EXPECT_EQ(fs::path(after.file_path).extension(), *test.extension);
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back().first, DVR_EVENT);
        EXPECT_EQ(events.back().second, dvr_event_to_json(DvrEvent::completed(in.schedule, in.recording_id)));
    }
}

TEST_F(AfterRecording, FailuresAreLoggedAndOnlyASuccessfulConversionIsAnnounced)
{
    format("mp4");
    // The two steps do not depend on each other: without a picture the recording still becomes an
    // .mp4 and is announced.
    auto thumbnail_broken = inputs("a.ts", RecordingStatus::Completed, script(stand_in(true, false)));
    finish_completed_recording(thumbnail_broken);
    EXPECT_EQ(row(thumbnail_broken.recording_id).thumbnail_path, std::nullopt);
    EXPECT_EQ(fs::path(row(thumbnail_broken.recording_id).file_path).extension(), ".mp4");
    EXPECT_EQ(shell->events().size(), 1u);
    EXPECT_NE(log.text().find(fmt::format("Thumbnail generation returned None for recording {}", thumbnail_broken.recording_id)),
        std::string::npos);

    auto conversion_broken = inputs("b.ts", RecordingStatus::Completed, script(stand_in(false, true)));
    finish_completed_recording(conversion_broken);
    EXPECT_EQ(row(conversion_broken.recording_id).file_path, conversion_broken.file_path);
    // Still the one event from a.ts. The row also keeps its .ts path, so it does not point at a
    // file that was not made.
    EXPECT_EQ(shell->events().size(), 1u);
    EXPECT_NE(log.text().find(fmt::format("[DVR Recorder] Auto conversion failed for recording #{}: FFmpeg conversion exited with error: it broke",
                  conversion_broken.recording_id)),
        std::string::npos);

    // Unreadable settings mean the defaults: nothing is converted.
    database.exec("DROP TABLE dvr_settings");
    // The table stays dropped until the test ends, so this part comes last. The script would
    // succeed here, so an attempted conversion would show as a new path and a second event.
    auto unreadable = inputs("c.ts", RecordingStatus::Completed, script(stand_in(false, false)));
    finish_completed_recording(unreadable);
    EXPECT_EQ(row(unreadable.recording_id).file_path, unreadable.file_path);
    EXPECT_EQ(shell->events().size(), 1u);
}

TEST_F(AfterRecording, APartialRecordingGetsItsPictureButIsNeverConverted)
{
    format("mp4");
    // The script could convert and the format is set, so it is the partial finish that leaves the
    // path alone.
    auto partial = inputs("p.ts", RecordingStatus::Partial, script(stand_in(false, false)));
    finish_partial_recording(partial);
    EXPECT_EQ(row(partial.recording_id).thumbnail_path, (folder / ".thumbnails" / fmt::format("{}.jpg", partial.recording_id)).string());
    EXPECT_EQ(row(partial.recording_id).file_path, partial.file_path);
    EXPECT_TRUE(shell->events().empty());

    kemra::testing::write_text(folder / "empty.ts", "");
    // The same script makes a picture for p.ts, so the missing one here comes from the empty file
    // and not from a failing FFmpeg.
    auto empty = inputs("empty.ts", RecordingStatus::Partial, script(stand_in(false, false)));
    finish_partial_recording(empty);
    EXPECT_NE(log.text().find(fmt::format("Thumbnail generation returned None for partial recording {}", empty.recording_id)),
        std::string::npos);
}

// The whole road with the real FFmpeg: picture, a playable MP4, the second event.
TEST_F(AfterRecording, ARealRecordingEndsAsAPlayableMp4WithItsPicture)
{
    format("mp4");
    // Must come before inputs, which would otherwise write its short text as real.ts.
    make_clip(folder / "real.ts", 7);
    auto in = inputs("real.ts", RecordingStatus::Completed, {});
    finish_completed_recording(in);
    auto after = row(in.recording_id);
    ASSERT_EQ(after.file_path, (folder / "real.mp4").string());
    EXPECT_NE(probe(after.file_path).find("mp4"), std::string::npos);
    // The source is removed once the MP4 has taken its place in the row.
    EXPECT_FALSE(fs::exists(folder / "real.ts"));
    ASSERT_TRUE(after.thumbnail_path);
    // A size above 100 bytes rules out an empty or token file, such as the four bytes the script
    // writes.
    EXPECT_GT(fs::file_size(*after.thumbnail_path), 100u);
    ASSERT_EQ(shell->events().size(), 1u);
    EXPECT_EQ(shell->events()[0].second["event_type"], "completed");
    EXPECT_EQ(shell->events()[0].second["recording_id"], in.recording_id);
}

}
}
