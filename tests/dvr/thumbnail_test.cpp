/*
 * Runs generate_thumbnail against scripted ffmpeg programs and, in the last test, against the
 * system's ffmpeg with real clips. The outcomes fall into three kinds: a path when a picture was
 * written, an empty optional plus a log line when the clip gave none, and an error when ffmpeg
 * cannot be found or runs out of time. The fixture gives each test its own folders and log
 * capture.
 */
#include "dvr/ffmpeg_fixtures.h"
#include "dvr/thumbnail/thumbnail.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace kemra::dvr {
namespace {

namespace fs = std::filesystem;

class Thumbnail : public ::testing::Test {
protected:
    testing::TempDir dir { "kemra-thumbnail" };
    fs::path folder = dir / "rec";
    fs::path tools = dir / "tools";
    testing::CapturedLog log { { "kemra::dvr" } };

    bool logged(const std::string& text) const { return log.text().find(text) != std::string::npos; }
};

TEST_F(Thumbnail, NothingToGrabFromGivesNoneWithAWarning)
{
    // An ffmpeg that exits 0 without writing also ends in an empty result, so the log lines are
    // what show that the checks on the video file were reached.
    auto options = ThumbnailOptions { fake_ffmpeg(tools, "exit 0"), THUMBNAIL_TIMEOUT };
    auto missing = generate_thumbnail(folder / "gone.ts", folder, 1, options);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(missing.value(), std::nullopt);
    EXPECT_TRUE(logged("Cannot generate thumbnail - video file not found: " + (folder / "gone.ts").string()));

    testing::write_text(folder / "empty.ts", "");
    auto empty = generate_thumbnail(folder / "empty.ts", folder, 2, options);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(empty.value(), std::nullopt);
    EXPECT_TRUE(logged("Cannot generate thumbnail - video file is empty"));
}

TEST_F(Thumbnail, FfmpegFailingOrWritingNothingGivesNone)
{
    testing::write_text(folder / "a.ts", "not really video");
    // Standard error that is not UTF-8 still reaches the log, made readable.
    auto failing = ThumbnailOptions { fake_ffmpeg(tools, "printf 'bad \\377 input\\n' >&2; exit 1"), THUMBNAIL_TIMEOUT };
    auto failed = generate_thumbnail(folder / "a.ts", folder, 3, failing);
    ASSERT_TRUE(failed) << failed.error().message;
    EXPECT_EQ(failed.value(), std::nullopt);
    // Octal \377 is the byte 0xFF, which valid UTF-8 never contains; it is logged as U+FFFD, the
    // bytes EF BF BD.
    EXPECT_TRUE(logged("FFmpeg failed to generate thumbnail: bad \xEF\xBF\xBD input"));

    auto silent = ThumbnailOptions { fake_ffmpeg(tools, "exit 0"), THUMBNAIL_TIMEOUT };
    auto nothing = generate_thumbnail(folder / "a.ts", folder, 3, silent);
    ASSERT_TRUE(nothing) << nothing.error().message;
    EXPECT_EQ(nothing.value(), std::nullopt);
    EXPECT_TRUE(logged("FFmpeg reported success but thumbnail file not found"));

    // An empty ToolSearch finds no ffmpeg. That is an error and not an empty result, because the
    // tool is missing rather than the picture.
    auto none = generate_thumbnail(folder / "a.ts", folder, 3, ThumbnailOptions { [] { return tools::resolve_ffmpeg_path(tools::ToolSearch {}); }, THUMBNAIL_TIMEOUT });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, tools::FFMPEG_NOT_FOUND);
}

TEST_F(Thumbnail, TimeOutKillsAndReapsFfmpeg)
{
    testing::write_text(folder / "a.ts", "video");
    auto pid_file = dir / "pid";
    // exec replaces the shell with sleep under the same process id, so the id written to the file
    // is that of the process the timeout must kill. Without exec, sleep could run as a child with
    // another id.
    auto hanging = ThumbnailOptions { fake_ffmpeg(tools, fmt::format("echo $$ > '{}'; exec sleep 60", pid_file.string())),
        std::chrono::milliseconds(300) };
    auto timed_out = generate_thumbnail(folder / "a.ts", folder, 4, hanging);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().message, "Thumbnail generation timed out");
    auto pid = std::stoi(testing::read_text(pid_file));
    // Reaped, not only signalled: not even a zombie is left.
    EXPECT_NE(::kill(pid, 0), 0);
    // Signal 0 only tests whether the id exists. ESRCH rules out EPERM, where the process lives
    // but may not be signalled.
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(Thumbnail, RealClipsGetTheirPictureOrNoneWhenShorterThanTheSeek)
{
    // The picture is taken at 5 s, so this 7 s clip has a frame there, while the 3 s clip below
    // ends before it.
    make_clip(folder / "long.ts", 7);
    auto options = ThumbnailOptions { system_ffmpeg(), THUMBNAIL_TIMEOUT };
    // An earlier picture of the same recording is replaced.
    testing::write_text(folder / ".thumbnails" / "42.jpg", "old");
    auto made = generate_thumbnail(folder / "long.ts", folder, 42, options);
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made.value(), folder / ".thumbnails" / "42.jpg");
    // The earlier file held three bytes, so a size above 100 shows that it was overwritten.
    EXPECT_GT(fs::file_size(*made.value()), 100u);
    EXPECT_TRUE(logged("Generating thumbnail for recording 42 at 5s"));
    EXPECT_TRUE(logged("Thumbnail generated successfully: " + (folder / ".thumbnails" / "42.jpg").string()));

    make_clip(folder / "short.ts", 3);
    auto short_clip = generate_thumbnail(folder / "short.ts", folder, 43, options);
    ASSERT_TRUE(short_clip) << short_clip.error().message;
    EXPECT_EQ(short_clip.value(), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / ".thumbnails" / "43.jpg"));
}

}
}
