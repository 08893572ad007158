/*
 * Gives the recorder tests a real RecordingManager whose surroundings are under their control. A
 * test stores a schedule, creates a manager over the same database, shell and folder, runs the
 * schedule, and then reads the resulting rows back from the database. The static helpers wait for
 * data, stop a run and check that the file can be read.
 */
#pragma once

#include "db_support/test_database.h"
#include "dvr/ffmpeg_fixtures.h"
#include "dvr/recorder/fake_recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recordings.h"
#include "dvr/schedules.h"
#include "fakes/fake_media_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace kemra::dvr::testing {

using namespace std::chrono_literals;

// A manager over a test database and a fake shell, recording a loopback
// stream into a folder of the test's own, with short waits.
struct RecorderFixture : ::testing::Test {
    kemra::testing::TestDatabase database;
    std::shared_ptr<FakeRecorderShell> shell = std::make_shared<FakeRecorderShell>();
    std::filesystem::path storage = database.dir.path() / "Videos" / "IPTV-Recordings";
    // Copied into the options by manager(), so a test that wants other waits changes them before
    // that call.
    RecorderTimings timings = short_timings();

    static RecorderTimings short_timings()
    {
        RecorderTimings t;
        t.hls_resolve_wait = 100ms;
        t.stalker_poll_interval = 20ms;
        t.stalker_poll_limit = 1000ms;
        t.graceful_stop_wait = 5000ms;
        t.reader_finish_wait = 5000ms;
        t.stream_probe_timeout = 2000ms;
        t.restart_backoff = { 10ms, 20ms };
        return t;
    }

    // Each call makes a new manager over the same database, shell and folder. The error text is
    // read only when the check fails, as GoogleTest evaluates the streamed message only then.
    std::shared_ptr<RecordingManager> manager(std::filesystem::path ffmpeg = "ffmpeg")
    {
        RecordingManager::Options options;
        options.shell = shell;
        options.db = database.db;
        options.ffmpeg_path = std::move(ffmpeg);
        options.default_storage_dir = storage;
        options.timings = timings;
        auto created = RecordingManager::create(std::move(options));
        EXPECT_TRUE(created) << created.error().message;
        return created.release_value();
    }

    // A stored schedule starting now and ending `seconds` from now (0: no end).
    DvrSchedule schedule(std::optional<std::string> url, std::int64_t seconds, std::int32_t start_padding = 0)
    {
        ScheduleRequest request;
        request.source_id = "3f1c0d2e-uuid";
        request.channel_id = "3f1c0d2e-uuid_42";
        request.channel_name = "Test One";
        request.program_title = "Evening: News";
        auto now = database.db->now();
        request.scheduled_start = now;
        // With now at 1000, 16 seconds gives an end of 1016, while 0 is stored as 0 and not as
        // 1000.
        request.scheduled_end = seconds == 0 ? 0 : now + seconds;
        request.start_padding_sec = start_padding;
        request.stream_url = std::move(url);
        auto id = add_schedule(*database.db, request);
        EXPECT_TRUE(id) << id.error().message;
        // The tests hand the schedule straight to the manager, so it is marked as recording here
        // first.
        EXPECT_TRUE(update_schedule_status(*database.db, id.value(), ScheduleStatus::Recording));
        return *get_schedule(*database.db, id.value()).value();
    }

    // Reads the row with the highest id, so after several runs it is the latest one.
    DvrRecording only_recording()
    {
        auto id = database.count("SELECT MAX(id) FROM dvr_recordings");
        auto row = get_recording(*database.db, id);
        EXPECT_TRUE(row && row.value());
        return *row.value();
    }

    ScheduleStatus schedule_status(std::int64_t id) { return get_schedule(*database.db, id).value()->status; }

    // Waits (within a generous bound) until FFmpeg has written something.
    static bool wait_for_bytes(RecordingManager& manager, std::chrono::seconds limit = 30s)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto active = manager.list_active_recordings();
            // Looks at the first active recording alone, so it suits tests that record one
            // schedule at a time.
            if (!active.empty() && active.front().progress_bytes > 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // A shell script standing in for FFmpeg; its last argument is the output path.
    std::filesystem::path fake_ffmpeg(const std::string& name, const std::string& body)
    {
        auto path = database.dir.path() / name;
        // The empty loop leaves the last argument in `out`, which the body can then use. The
        // temporary stream closes at the end of this statement, so the script is complete before
        // it is made executable.
        std::ofstream(path) << "#!/bin/bash\nfor out in \"$@\"; do :; done\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Records `due` on the manager's thread until FFmpeg has written
    // something, then stops it as a user would; answers how the run ended.
    static RunResult record_until_data(RecordingManager& manager, const DvrSchedule& due)
    {
        std::promise<RunResult> finished;
        manager.start_run(due, [&](const RunResult& result) { finished.set_value(result); });
        // A failed wait does not return early: the stop is still sent, and get() below keeps the
        // promise alive until the callback has set it.
        EXPECT_TRUE(wait_for_bytes(manager));
        manager.stop_recording(due.id);
        return finished.get_future().get();
    }

    static bool ffprobe_reads(const std::filesystem::path& file)
    {
        // The path is quoted because std::system hands the command to a shell.
        std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 " + shell_quoted(file) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

}
