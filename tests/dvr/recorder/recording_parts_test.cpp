/*
 * Covers what happens once a recording's parts are on disk: how many seconds of the wanted span
 * they hold, what the final row says about it, and how the parts become one file. The first three
 * tests work on plain values and need no files. The JoinParts tests put real files into a
 * temporary folder and look at both the answer and what is left in that folder, first without a
 * working FFmpeg and then with the real one.
 */
#include "dvr/ffmpeg_fixtures.h"
#include "dvr/recorder/recording_parts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

namespace fs = std::filesystem;

TEST(RecordingParts, CoveredSecondsCountOnlyWhatLiesInTheSpan)
{
    struct Case {
        std::string name;
        std::vector<RecordingPart> parts; // seconds held, ending at
        double covered;
    };
    // A part holds the time from ended_at - seconds to ended_at, so part(70, 130) reaches from 60
    // to 130.
    auto part = [](double seconds, double ended_at) { return RecordingPart { "p", 1, seconds, ended_at }; };
    // The span is [100, 200].
    const std::vector<Case> cases {
        { "one part over the span", { part(100, 200) }, 100 },
        { "started early: the time before the span is not counted", { part(70, 130), part(60, 200) }, 90 },
        { "a gap in the middle", { part(40, 140), part(30, 200) }, 70 },
        { "ran past the end", { part(50, 210) }, 40 },
        { "all before the span", { part(20, 90) }, 0 },
        { "nothing held", { part(0, 150) }, 0 },
    };
    // Each part is cut to the span before it is added up. In the second case 60 to 130 counts 30
    // and 140 to 200 counts 60, together 90. The part from 160 to 210 is cut at 200 and counts 40.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(covered_seconds(c.parts, 100, 200), c.covered) << c.name;
}

TEST(RecordingParts, TheFinalRowOfALiveRecordingFollowsWhatItsFileCovers)
{
    const RecordingSpan span { 1000, 1600 }; // ten minutes
    // The part ends exactly where the span does, so up to 600 seconds held are also seconds
    // covered.
    auto held = [](double seconds) { return JoinedRecording { { RecordingPart { "r.ts", 1, seconds, 1600 } }, std::nullopt }; };
    const std::string ffmpeg_error = "FFmpeg exited with code 1: Server returned 404 Not Found";
    enum class Kind { Live, CatchUp, OpenEnded };
    // Only a live ending gets a span. The other two kinds have nothing to measure the held seconds
    // against.
    auto ending = [&](std::string_view reason, std::optional<std::string> error, std::int64_t size, Kind kind) {
        RecordingEnding made;
        made.stop_reason = reason;
        made.error = std::move(error);
        if (kind == Kind::Live)
            made.span = span;
        made.catch_up = kind == Kind::CatchUp;
        made.size = size;
        return made;
    };
    struct Case {
        std::string name;
        RecordingEnding ending;
        JoinedRecording joined;
        FinalRow row;
    };
    // With 591 of 600 seconds the FFmpeg error is dropped and the row counts as completed; with
    // 420 the reason stays and the error is wrapped in the coverage text. A user's stop keeps its
    // own message however little is covered. A failed join is appended after a semicolon. Without
    // data, a live recording covers 0 seconds, while an open-ended one has no value at all. The
    // 590.5 seconds of the catch-up are stored as 590.
    const std::vector<Case> cases {
        { "to the end", ending("completed", std::nullopt, 9, Kind::Live), held(600), { "completed", std::nullopt, 600 } },
        { "an early end within the tolerance", ending("ffmpeg_error", ffmpeg_error, 9, Kind::Live), held(591),
            { "completed", std::nullopt, 591 } },
        { "the tail missing", ending("ffmpeg_error", ffmpeg_error, 9, Kind::Live), held(420),
            { "ffmpeg_error", "Recording covers 420 of 600 seconds (" + ffmpeg_error + ")", 420 } },
        { "a stream that kept ending", ending("stream_ended", std::nullopt, 9, Kind::Live), held(120),
            { "stream_ended", "Recording covers 120 of 600 seconds", 120 } },
        { "no data", ending("stream_ended", std::nullopt, 0, Kind::Live), JoinedRecording {},
            { "stream_ended", "Recording produced no data", 0 } },
        { "stopped by the user", ending("stopped_by_user", "Recording cancelled by user", 9, Kind::Live), held(60),
            { "stopped_by_user", "Recording cancelled by user", 60 } },
        { "parts that could not be joined", ending("completed", std::nullopt, 9, Kind::Live),
            JoinedRecording { { RecordingPart { "r.ts", 1, 300, 1300 } }, "Could not join the recording's 2 parts: x" },
            { "completed", "Recording covers 300 of 600 seconds; Could not join the recording's 2 parts: x", 300 } },
        { "catch-up ends by itself", ending("stream_ended", std::nullopt, 9, Kind::CatchUp), held(590.5),
            { "completed", std::nullopt, 590 } },
        { "open-ended, nothing written", ending("stream_ended", std::nullopt, 0, Kind::OpenEnded), JoinedRecording {},
            { "stream_ended", "Recording produced no data", std::nullopt } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(final_row_of(c.ending, c.joined), c.row) << c.name;
}

TEST(RecordingParts, TheConcatListQuotesEveryPathAsAFileUrl)
{
    // An apostrophe cannot stand inside single quotes, so the quote is closed, an escaped
    // apostrophe written and the quote opened again: it's becomes it'\''s. The file: prefix keeps
    // FFmpeg from taking part of a path for a protocol.
    EXPECT_EQ(concat_list({ "/rec/a.ts", "/rec/it's b.ts" }),
        "ffconcat version 1.0\nfile 'file:/rec/a.ts'\nfile 'file:/rec/it'\\''s b.ts'\n");
}

// Every test gets a folder of its own. The final recording is show.ts, which is also the path of
// the first part, so a join has to replace one of its own inputs.
class JoinParts : public ::testing::Test {
protected:
    kemra::testing::TempDir dir { "kemra-parts" };
    fs::path recording = dir / "show.ts";

    // The end time is left at 0, as these tests check lengths and files, not coverage of a span.
    RecordingPart written(const fs::path& path, const std::string& bytes, double seconds)
    {
        kemra::testing::write_text(path, bytes);
        return { path, static_cast<std::int64_t>(bytes.size()), seconds, 0 };
    }

    // Sorted because a directory is listed in no fixed order. Subfolders are included, which is
    // why a test that makes "tools" expects it in the list.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(JoinParts, ALonePartWithDataBecomesTheRecordingAndEmptyPartsGo)
{
    auto empty_first = written(recording, "", 0);
    auto later = written(dir / "show.part2.ts", "data", 4);
    auto empty_last = written(dir / "show.part3.ts", "", 0);
    // The FFmpeg path does not exist, so any attempt to start it would end in an error: one part
    // with data must be moved into place without a join. It keeps its 4 seconds but takes the path
    // of the recording.
    auto joined = join_recording_parts("/nonexistent/ffmpeg", { empty_first, later, empty_last }, recording);
    EXPECT_EQ(joined.error, std::nullopt);
    ASSERT_EQ(joined.held.size(), 1U);
    EXPECT_EQ(joined.held[0].path, recording);
    EXPECT_EQ(joined.held[0].seconds, 4);
    EXPECT_EQ(files(), (std::vector<std::string> { "show.ts" }));
    EXPECT_EQ(kemra::testing::read_text(recording), "data");
}

TEST_F(JoinParts, AFailedJoinKeepsEveryPartAndTheFirstAsTheRecording)
{
    auto ffmpeg = write_fake_ffmpeg(dir / "tools", "echo 'concat broke' >&2; exit 1");
    auto first = written(recording, "one", 3);
    auto second = written(dir / "show.part2.ts", "two", 5);
    auto joined = join_recording_parts(ffmpeg, { first, second }, recording);
    EXPECT_EQ(joined.error, "Could not join the recording's 2 parts: FFmpeg exited with code 1: concat broke");
    // Only the first part counts as held, since show.ts contains nothing else. The second stays on
    // disk, so no recorded data is lost.
    ASSERT_EQ(joined.held.size(), 1U);
    EXPECT_EQ(joined.held[0].seconds, 3);
    EXPECT_EQ(files(), (std::vector<std::string> { "show.part2.ts", "show.ts", "tools" }));
    EXPECT_EQ(kemra::testing::read_text(recording), "one");
}

TEST_F(JoinParts, RealPartsAreJoinedInOrderIntoOnePlayableFile)
{
    make_clip(dir / "a.ts", 2);
    make_clip(dir / "b.ts", 3);
    fs::rename(dir / "a.ts", recording);
    auto first = RecordingPart { recording, static_cast<std::int64_t>(fs::file_size(recording)), 2, 0 };
    auto second = RecordingPart { dir / "b.ts", static_cast<std::int64_t>(fs::file_size(dir / "b.ts")), 3, 0 };
    // Probed before the join, because the second part's file is gone afterwards. The mpegts check
    // makes sure the comparison below rests on a real answer from the probe.
    auto layout = probe(second.path);
    ASSERT_NE(layout.find("mpegts"), std::string::npos);
    auto joined = join_recording_parts("ffmpeg", { first, second }, recording);
    EXPECT_EQ(joined.error, std::nullopt);
    // Both parts count as held although one file remains: its 2 + 3 seconds should last about 5.
    EXPECT_EQ(joined.held.size(), 2U);
    EXPECT_EQ(files(), (std::vector<std::string> { "show.ts" }));
    EXPECT_EQ(probe(recording), layout);
    EXPECT_NEAR(probe_duration(recording), 5.0, 0.5);
}

}
}
