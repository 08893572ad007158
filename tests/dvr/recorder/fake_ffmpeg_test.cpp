#include "dvr/recorder/recorder_fixture.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace kemra::dvr::testing {
namespace {

using ::testing::HasSubstr;

// FFmpeg replaced by scripts that misbehave in one way each.
using FakeFfmpeg = RecorderFixture;

constexpr const char* URL = "http://127.0.0.1:9/stream.ts"; // never fetched: the scripts read nothing

TEST_F(FakeFfmpeg, AnExitCodeReportsTheLastStderrLine)
{
    struct Case {
        std::string name, script, message;
    };
    const std::vector<Case> cases {
        { "last line", "echo 'Opening http://u:p@h.example/live/u/p/1.ts' >&2; echo 'Server returned 403 Forbidden' >&2; exit 1",
            "FFmpeg exited with code 1: Server returned 403 Forbidden" },
        { "silent", "exit 1", "FFmpeg exited with code 1: unknown error" },
        { "masked", "echo \"Error opening http://u:secret@h.example/live/u/secret/1.ts\" >&2; exit 8",
            "FFmpeg exited with code 8: Error opening http://h.example/\u2026/1.ts" },
    };
    for (const auto& c : cases) {
        auto recorder = manager(fake_ffmpeg("ffmpeg-" + std::to_string(&c - cases.data()), c.script));
        auto due = schedule(URL, 30);
        auto result = recorder->run_recording(due);
        EXPECT_EQ(result.outcome, RunOutcome::Failed) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        auto row = only_recording();
        EXPECT_EQ(row.status, RecordingStatus::Failed) << c.name;
        EXPECT_EQ(row.stop_reason, "ffmpeg_error") << c.name;
        EXPECT_EQ(row.size_bytes, 0) << c.name;
    }
}

TEST_F(FakeFfmpeg, AnFFmpegThatIgnoresQIsKilledAndTheRecordingStillCompletes)
{
    timings.graceful_stop_wait = 300ms;
    auto recorder = manager(fake_ffmpeg("ffmpeg-deaf", "trap '' TERM; echo data > \"$out\"; while true; do sleep 0.1; done"));
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    auto due = schedule(URL, 1, 60);
    auto result = recorder->run_recording(due);
    EXPECT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_EQ(only_recording().stop_reason, "completed");
    EXPECT_THAT(log.text(), HasSubstr("could not be stopped gracefully, killing process"));
}

TEST_F(FakeFfmpeg, CleanExitWithoutDataIsAFailure)
{
    auto recorder = manager(fake_ffmpeg("ffmpeg-empty", "echo 'size=N/A time=N/A bitrate=N/A' >&2; : > \"$out\"; exit 0"));
    auto due = schedule(URL, 30);
    auto result = recorder->run_recording(due);
    EXPECT_EQ(result.outcome, RunOutcome::Failed);
    EXPECT_EQ(result.message, "Recording produced no data");
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Failed);
    EXPECT_EQ(row.stop_reason, "stream_ended");
    auto events = shell->wait_for_dvr_events(2);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1]["message"], "Recording produced no data");
}

TEST_F(FakeFfmpeg, AChildHoldingStderrOpenEndsTheWaitForItsText)
{
    timings.reader_finish_wait = 300ms;
    auto recorder = manager(fake_ffmpeg("ffmpeg-holder", "echo 'first' >&2; (sleep 30 &) ; exit 3"));
    auto result = recorder->run_recording(schedule(URL, 30));
    EXPECT_EQ(result.message, "FFmpeg exited with code 3: (stderr capture timed out or failed)");
}

TEST_F(FakeFfmpeg, ASpawnFailureFailsTheRowWithOnlyAStartedEvent)
{
    auto not_executable = database.dir.path() / "ffmpeg-plain-file";
    std::ofstream(not_executable) << "not a program";
    auto recorder = manager(not_executable);
    auto result = recorder->run_recording(schedule(URL, 30));
    EXPECT_EQ(result.message, "Failed to spawn FFmpeg");
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Failed);
    EXPECT_EQ(row.stop_reason, "start_failed");
    EXPECT_EQ(row.size_bytes, 0);
    auto events = shell->wait_for_dvr_events(1);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0]["event_type"], "started");
}

TEST_F(FakeFfmpeg, NoFfmpegFailsBeforeAnything)
{
    auto recorder = manager("/nonexistent/ffmpeg");
    EXPECT_EQ(recorder->run_recording(schedule(URL, 30)).message,
        "FFmpeg is not available. Please install FFmpeg to use recording functionality.");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM dvr_recordings"), 0);
}

TEST_F(FakeFfmpeg, ConstructionClosesRowsAPreviousProcessLeftRecording)
{
    auto kept = database.dir.path() / "kept.ts";
    std::ofstream(kept) << "some bytes";
    ASSERT_TRUE(add_recording(*database.db, { 1, kept.string(), "kept.ts", "One", "A", 0, 0 }));
    ASSERT_TRUE(add_recording(*database.db, { 2, (database.dir.path() / "gone.ts").string(), "gone.ts", "One", "B", 0, 0 }));
    manager();
    auto first = get_recording(*database.db, 1).value();
    auto second = get_recording(*database.db, 2).value();
    EXPECT_EQ(first->status, RecordingStatus::Partial);
    EXPECT_EQ(first->size_bytes, 10);
    EXPECT_EQ(second->status, RecordingStatus::Failed);
    for (const auto& row : { *first, *second }) {
        EXPECT_EQ(row.error_message, "Recording interrupted");
        EXPECT_EQ(row.stop_reason, "ffmpeg_error");
    }
}

TEST_F(FakeFfmpeg, ActiveRecordingsAverageTheRateWhenFFmpegReportedNone)
{
    auto recorder = manager();
    EXPECT_TRUE(recorder->list_active_recordings().empty());
    RecordingHandle handle;
    handle.schedule.id = 4;
    handle.schedule.scheduled_start = 1000;
    handle.schedule.scheduled_end = 4600;
    handle.recording_id = 9;
    handle.file_path = "/rec/x.ts";
    handle.started_at = std::chrono::steady_clock::now() - 2500ms;
    handle.progress = std::make_shared<ProgressCells>();
    handle.progress->bytes = 3'000'000;
    handle.progress->seconds = std::numeric_limits<double>::quiet_NaN();
    {
        std::lock_guard lock(recorder->active_mutex());
        recorder->active_recordings().emplace(4, std::move(handle));
    }
    auto list = recorder->list_active_recordings();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_NEAR(static_cast<double>(list[0].speed_bytes), 1'200'000.0, 20'000.0);
    EXPECT_EQ(list[0].elapsed_seconds, 2);
    EXPECT_EQ(list[0].scheduled_duration, 3600);
    auto json = active_recording_to_json(list[0]);
    EXPECT_TRUE(json["progress_seconds"].is_null());
    EXPECT_EQ(json.size(), 10U);
    // A stop with no such recording does nothing.
    recorder->stop_recording(77);
    std::lock_guard lock(recorder->active_mutex());
    recorder->active_recordings().clear();
}

}
}
