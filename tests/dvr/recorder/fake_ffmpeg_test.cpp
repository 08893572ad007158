#include "dvr/recorder/recorder_fixture.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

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

// Waits (within a generous bound) until `file` exists and holds `text`.
bool wait_for_file(const std::filesystem::path& file, const std::string& text = "")
{
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(file);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && content.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST_F(FakeFfmpeg, ALiveRecordingsTimeLimitEndsAtItsPaddedEndHoweverEarlyOrLateItStarts)
{
    struct Case {
        std::string name;
        std::int64_t start, end; // from now
        std::int32_t start_padding, end_padding;
        std::int64_t limit;
    };
    const std::vector<Case> cases {
        { "started before its padded start", 100, 160, 30, 30, 190 },
        { "already on air", -100, 60, 0, 0, 60 },
    };
    for (const auto& c : cases) {
        auto args = database.dir.path() / ("args-" + std::to_string(&c - cases.data()));
        auto recorder = manager(fake_ffmpeg("ffmpeg-args-" + std::to_string(&c - cases.data()),
            fmt::format("printf '%s\\n' \"$@\" > '{}'; echo data > \"$out\"; read line; exit 0", args.string())));
        auto now = database.db->now();
        ScheduleRequest request { "src", "src_1", "One", c.name, now + c.start, now + c.end, c.start_padding, c.end_padding,
            std::nullopt, std::nullopt, URL };
        auto id = add_schedule(*database.db, request).value();
        ASSERT_TRUE(update_schedule_status(*database.db, id, ScheduleStatus::Recording));
        std::promise<RunResult> finished;
        recorder->start_run(*get_schedule(*database.db, id).value(), [&](const RunResult& result) { finished.set_value(result); });
        ASSERT_TRUE(wait_for_file(args, "-y")) << c.name;
        std::ifstream in(args);
        std::vector<std::string> argv;
        for (std::string line; std::getline(in, line);)
            argv.push_back(line);
        recorder->stop_recording(id);
        finished.get_future().wait();

        auto t = std::find(argv.begin(), argv.end(), "-t");
        ASSERT_NE(t, argv.end()) << c.name;
        ASSERT_NE(t + 1, argv.end()) << c.name;
        // The second may turn between the schedule and the start.
        auto limit = std::stoll(*(t + 1));
        EXPECT_TRUE(limit == c.limit || limit == c.limit - 1) << c.name << ": " << limit;
    }
}

TEST_F(FakeFfmpeg, ACancelStoredWhileFFmpegRunsStopsItAndStaysACancel)
{
    // As a cancel leaves it when its stop came before the recording had a handle.
    timings.end_check_max = 100ms;
    auto started = database.dir.path() / "started";
    auto recorder = manager(fake_ffmpeg("ffmpeg-waits", fmt::format("echo data > \"$out\"; : > '{}'; read line; exit 0", started.string())));
    auto due = schedule(URL, 60);
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_file(started));
    ASSERT_TRUE(change_schedule_status(*database.db, due.id, ScheduleStatus::Recording, ScheduleStatus::Canceled));

    auto result = finished.get_future().get();
    EXPECT_EQ(result.outcome, RunOutcome::Cancelled) << result.message;
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Partial);
    EXPECT_EQ(row.stop_reason, "stopped_by_user");
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Canceled);
}

TEST_F(FakeFfmpeg, ACancelDuringTheEndTimeStopIsNotOverwritten)
{
    auto asked = database.dir.path() / "asked";
    auto go = database.dir.path() / "go";
    auto recorder = manager(fake_ffmpeg("ffmpeg-slow-stop",
        fmt::format("echo data > \"$out\"; read line; : > '{}'; while [ ! -e '{}' ]; do sleep 0.05; done; exit 0", asked.string(),
            go.string())));
    auto due = schedule(URL, 1);
    std::promise<RunResult> finished;
    recorder->start_run(due, [&](const RunResult& result) { finished.set_value(result); });
    ASSERT_TRUE(wait_for_file(asked)); // FFmpeg was asked to stop at the end time
    ASSERT_TRUE(change_schedule_status(*database.db, due.id, ScheduleStatus::Recording, ScheduleStatus::Canceled));
    std::ofstream(go) << "";

    auto result = finished.get_future().get();
    EXPECT_EQ(result.outcome, RunOutcome::Completed) << result.message;
    EXPECT_EQ(only_recording().status, RecordingStatus::Completed);
    EXPECT_EQ(schedule_status(due.id), ScheduleStatus::Canceled);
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
