#include "dvr/recorder/recorder_fixture.h"
#include "dvr/thumbnail/thumbnail.h"

#include <gtest/gtest.h>

namespace kemra::dvr::testing {
namespace {

struct AfterRecordingRun : RecorderFixture {
    std::unique_ptr<fakes::FakeMediaServer> media;

    void SetUp() override
    {
        media = std::make_unique<fakes::FakeMediaServer>(
            fakes::FakeMediaServer::Options { .folder = database.dir.path() / "media", .seconds = 20 });
        ASSERT_GT(media->ts_bytes(), 0U) << "ffmpeg could not make the test stream";
    }
};

// A loopback recording long enough for the picture five seconds in, with
// automatic conversion to MP4: the picture, a playable .mp4 in place of the
// .ts, and "completed" once for the recording and once for the conversion.
TEST_F(AfterRecordingRun, ARecordingGetsItsPictureAndBecomesAnMp4)
{
    // FFmpeg starts writing at once instead of studying the input first, so
    // ten seconds of wall time give well over five seconds of recording.
    database.exec("INSERT INTO dvr_settings (key, value) VALUES ('auto_convert_format', 'mp4'), "
                  "('extra_input_args', '-analyzeduration 500000 -probesize 65536')");
    auto recorder = manager();
    auto due = schedule(media->url("/live.ts"), 10);
    auto result = recorder->run_recording(due);
    ASSERT_EQ(result.outcome, RunOutcome::Completed) << result.message;

    auto events = shell->wait_for_dvr_events(3);
    ASSERT_EQ(events.size(), 3u);
    auto id = only_recording().id;
    EXPECT_EQ(events[1]["event_type"], "completed");
    EXPECT_EQ(events[2]["event_type"], "completed");
    EXPECT_EQ(events[2]["recording_id"], id);
    EXPECT_EQ(events[2]["schedule_id"], due.id);

    auto row = only_recording();
    EXPECT_EQ(std::filesystem::path(row.file_path).extension(), ".mp4");
    EXPECT_EQ(std::filesystem::path(row.file_path).parent_path(), storage);
    EXPECT_TRUE(ffprobe_reads(row.file_path));
    EXPECT_EQ(row.size_bytes, static_cast<std::int64_t>(std::filesystem::file_size(row.file_path)));
    auto picture = thumbnail_path(storage, id);
    EXPECT_EQ(row.thumbnail_path, picture.string());
    EXPECT_GT(std::filesystem::file_size(picture), 100u);
    std::size_t ts_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(storage))
        ts_files += entry.path().extension() == ".ts";
    EXPECT_EQ(ts_files, 0u);
}

}
}
