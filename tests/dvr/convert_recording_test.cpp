/*
 * Converts recordings between containers and checks the row, the files and the error text
 * afterwards. A test creates a recording with add(), builds a context with a chosen FFmpeg and
 * passes both to convert_recording_file(). One test uses the real FFmpeg; the others use small
 * shell scripts that write, fail, hang or wait on demand. The contexts of one test share the
 * running set, through which a conversion learns that another one is already working on the same
 * recording.
 */
#include "db_support/test_database.h"
#include "dvr/ffmpeg_fixtures.h"
#include "dvr/recorder/convert_recording.h"
#include "dvr/recordings.h"
#include "dvr/thumbnail/thumbnail.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <thread>

namespace kemra::dvr {
namespace {

namespace fs = std::filesystem;

// Writes its last argument (the file FFmpeg is told to write) and succeeds.
constexpr const char* WRITING_FFMPEG = "for last; do :; done; printf converted > \"${last#file:}\"";

class Convert : public ::testing::Test {
protected:
    testing::TestDatabase database;
    testing::TempDir dir { "kemra-convert" };
    // Built from dir, as tools is, so both must stay declared after it: members are initialised in
    // the order of declaration.
    fs::path folder = dir / "rec";
    fs::path tools = dir / "tools";
    testing::CapturedLog log { { "kemra::dvr" } };

    // A finished recording whose file holds `content` (none: no file).
    std::int64_t add(const std::string& name, std::optional<std::string> content = std::string("ts data"),
        RecordingStatus status = RecordingStatus::Completed)
    {
        auto path = (folder / name).string();
        if (content)
            testing::write_text(path, *content);
        auto id = add_recording(*database.db, NewRecording { 1, path, name, "One", "News", 1, 2 }).value();
        // A new row starts out as still recording, so that status needs no update and any other
        // has to be set.
        if (status != RecordingStatus::Recording) {
            EXPECT_TRUE(update_recording_status(*database.db, id, status, std::nullopt, std::nullopt, std::nullopt));
        }
        return id;
    }

    ConversionContext context(FfmpegFinder find_ffmpeg) const
    {
        // The running set is shared and not made anew, so two contexts of one test see each
        // other's conversions. A test that needs is_recording or a timeout sets it on the returned
        // context.
        return ConversionContext { database.db, running, {}, std::move(find_ffmpeg) };
    }

    DvrRecording row(std::int64_t id) const { return get_recording(*database.db, id).value().value(); }

    std::shared_ptr<RunningConversions> running = std::make_shared<RunningConversions>();
};

TEST_F(Convert, RealRemuxInEitherDirectionGivesAPlayableFileAndRemovesTheOld)
{
    make_clip(folder / "show.ts", 2);
    // The clip is already in place; passing no content keeps add() from writing text over it.
    auto id = add("show.ts", std::nullopt);
    auto real = context(system_ffmpeg());
    auto to_mkv = convert_recording_file(real, id, "MKV");
    ASSERT_TRUE(to_mkv) << to_mkv.error().message;
    auto converted = row(id);
    EXPECT_EQ(converted.file_path, (folder / "show.mkv").string());
    EXPECT_EQ(converted.filename, "show.mkv");
    EXPECT_EQ(converted.size_bytes, static_cast<std::int64_t>(fs::file_size(folder / "show.mkv")));
    EXPECT_FALSE(fs::exists(folder / "show.ts"));
    EXPECT_FALSE(fs::exists(folder / "show.mkv.part"));
    auto probed = probe(folder / "show.mkv");
    EXPECT_NE(probed.find("matroska"), std::string::npos) << probed;
    EXPECT_NE(probed.find("video"), std::string::npos) << probed;
    EXPECT_NE(probed.find("audio"), std::string::npos) << probed;
    for (const std::string& expected : std::vector<std::string> {
             fmt::format("[DVR Converter] Converting recording #{} from .ts to .mkv ({})", id, (folder / "show.mkv").string()),
             fmt::format("[DVR Converter] Deleted original .ts file: {}", (folder / "show.ts").string()),
             fmt::format("[DVR Converter] Recording #{} successfully converted to .mkv", id),
         })
        EXPECT_NE(log.text().find(expected), std::string::npos) << expected;

    auto to_mp4 = convert_recording_file(real, id, "mp4");
    ASSERT_TRUE(to_mp4) << to_mp4.error().message;
    EXPECT_EQ(row(id).file_path, (folder / "show.mp4").string());
    EXPECT_FALSE(fs::exists(folder / "show.mkv"));
    EXPECT_NE(probe(folder / "show.mp4").find("mp4"), std::string::npos);
}

TEST_F(Convert, RefusalsLeaveRowAndFileAsTheyWere)
{
    auto ts = add("a.ts");
    auto mp4 = add("b.mp4");
    auto missing = add("c.ts", std::nullopt);
    auto recording = add("d.ts", std::string("live"), RecordingStatus::Recording);
    auto busy = add("e.ts");
    fs::create_symlink(folder / "a.ts", folder / "link.ts");
    auto linked = add("link.ts", std::nullopt);
    auto fake = context(fake_ffmpeg(tools, WRITING_FFMPEG));
    // The row of e.ts says completed, so this callback alone makes it count as in progress. For
    // d.ts it is the row's status that does.
    fake.is_recording = [busy](std::int64_t id) { return id == busy; };
    struct Case {
        std::int64_t id;
        std::string format;
        std::string error;
    };
    // The format is matched without regard to case, as "MP4" is found equal to .mp4, but it is not
    // trimmed, so " mp4" is unsupported. The link leads to a proper recording and is still
    // refused.
    const Case cases[] = {
        { ts, "avi", "Unsupported conversion format: avi" },
        { ts, " mp4", "Unsupported conversion format:  mp4" },
        { mp4, "MP4", "Input and output formats are the same: mp4" },
        { missing, "mp4", "Recording file does not exist on disk: " + (folder / "c.ts").string() },
        { recording, "mp4", "Recording is still in progress" },
        { busy, "mkv", "Recording is still in progress" },
        { linked, "mkv", "Recording file is not a regular file: " + (folder / "link.ts").string() },
        { 999, "mp4", "Recording not found" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        // Kept as an optional, since 999 has no row: before and after are then both empty and
        // compare equal, where row() would fail.
        auto before = get_recording(*database.db, test.id).value();
        auto refused = convert_recording_file(fake, test.id, test.format);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, test.error);
        EXPECT_EQ(get_recording(*database.db, test.id).value(), before);
    }
    EXPECT_EQ(testing::read_text(folder / "a.ts"), "ts data");
    EXPECT_EQ(testing::read_text(folder / "d.ts"), "live");
    EXPECT_TRUE(fs::is_symlink(folder / "link.ts"));
    EXPECT_FALSE(fs::exists(folder / "a.mkv"));
}

TEST_F(Convert, WritesAPartFileAndNeverOverwritesAnExistingName)
{
    auto id = add("show.ts");
    testing::write_text(folder / "show.mp4", "the user's own file");
    testing::write_text(folder / "show_1.mp4", "another");
    add("show_2.mp4", std::nullopt); // a row names it, its file is gone
    auto args = dir / "args";
    // The script records its arguments before it writes. WRITING_FFMPEG is passed as an argument
    // to fmt::format, not as part of the format string, so its braces need no doubling.
    auto fake = context(fake_ffmpeg(tools, fmt::format("echo \"$@\" > '{}'; {}", args.string(), WRITING_FFMPEG)));
    auto converted = convert_recording_file(fake, id, "mp4");
    ASSERT_TRUE(converted) << converted.error().message;

    auto output = folder / "show_3.mp4";
    // The output ends in .part, from which FFmpeg could not tell the container, so -f has to name
    // it. The part file must come last, since the script writes to its last argument. show_3 is
    // the first number taken neither by a file nor by a row.
    EXPECT_EQ(testing::read_text(args),
        fmt::format("-i file:{} -c copy -map 0 -f mp4 -y file:{}.part\n", (folder / "show.ts").string(), output.string()));
    EXPECT_EQ(row(id).file_path, output.string());
    EXPECT_EQ(row(id).filename, "show_3.mp4");
    EXPECT_EQ(testing::read_text(output), "converted");
    EXPECT_EQ(testing::read_text(folder / "show.mp4"), "the user's own file");
    EXPECT_EQ(testing::read_text(folder / "show_1.mp4"), "another");
    EXPECT_FALSE(fs::exists(folder / "show_3.mp4.part"));
}

TEST_F(Convert, AFailedRunRemovesOnlyItsPartFile)
{
    auto id = add("show.ts");
    // A leftover under the very name the run will use must not block it, and it is gone once the
    // run has failed.
    testing::write_text(folder / "show.mkv.part", "left by a crash");
    struct Case {
        std::string script;
        std::string error;
    };
    // The message is the last line FFmpeg wrote to its error output, without the carriage return:
    // "frame=1" is passed over for "Invalid data found". A run that ends without output, by exit
    // code or by signal, gives "unknown error".
    const Case cases[] = {
        { "for last; do :; done; printf half > \"${last#file:}\"; printf 'frame=1\\r\\nInvalid data found\\r\\n' >&2; exit 1",
            "FFmpeg conversion exited with error: Invalid data found" },
        { "exit 3", "FFmpeg conversion exited with error: unknown error" },
        { "kill -9 $$", "FFmpeg conversion exited with error: unknown error" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.script);
        auto failed = convert_recording_file(context(fake_ffmpeg(tools, test.script)), id, "mkv");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, test.error);
        EXPECT_FALSE(fs::exists(folder / "show.mkv.part"));
        EXPECT_FALSE(fs::exists(folder / "show.mkv"));
        EXPECT_EQ(testing::read_text(folder / "show.ts"), "ts data");
        EXPECT_EQ(row(id).file_path, (folder / "show.ts").string());
    }
}

TEST_F(Convert, AnFfmpegOverrunningItsTimeIsKilledAndLeavesNoPartFile)
{
    auto id = add("show.ts");
    auto pid_file = dir / "pid";
    // With exec the sleep takes over the shell's process, so the pid written just before is the
    // one that has to be killed. The doubled braces come out single, as this text is itself the
    // format string.
    auto hanging = context(fake_ffmpeg(tools,
        fmt::format("for last; do :; done; printf half > \"${{last#file:}}\"; echo $$ > '{}'; exec sleep 60", pid_file.string())));
    hanging.timeout = std::chrono::milliseconds(300);
    auto overran = convert_recording_file(hanging, id, "mkv");
    ASSERT_FALSE(overran);
    EXPECT_EQ(overran.error().message, "FFmpeg conversion did not finish within 0.3 s and was stopped");
    // Reaped, not only signalled: not even a zombie is left.
    auto pid = std::stoi(testing::read_text(pid_file));
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie would still
    // count as existing.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(folder / "show.mkv.part"));
    EXPECT_EQ(row(id).file_path, (folder / "show.ts").string());
}

TEST(FfmpegTimeLimit, GrowsWithTheInput)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    constexpr std::uintmax_t GIB = 1024ULL * 1024 * 1024;
    struct Case {
        std::uintmax_t bytes;
        milliseconds remux, thumbnail;
    };
    // A base plus a share per GiB, not rounded to whole GiB: 60 s and 30 s for a remux, 30 s and 5
    // s for a thumbnail. Half a GiB thus gives 60 + 15 = 75 s and 30 + 2.5 = 32.5 s.
    const Case cases[] = {
        { 0, seconds(60), seconds(30) },
        { GIB / 2, seconds(75), milliseconds(32'500) },
        { GIB, seconds(90), seconds(35) },
        { 10 * GIB, seconds(360), seconds(80) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remux_time_limit(c.bytes), c.remux) << c.bytes;
        EXPECT_EQ(ffmpeg_time_limit(c.bytes, THUMBNAIL_TIMEOUT, THUMBNAIL_TIMEOUT_PER_GIB), c.thumbnail) << c.bytes;
    }
}

TEST_F(Convert, ASecondConversionOfOneRecordingIsRefusedWhileTheFirstRuns)
{
    auto id = add("show.ts");
    auto other = add("other.ts");
    auto started = dir / "started";
    auto release = dir / "release";
    auto gated = context(fake_ffmpeg(tools,
        fmt::format("touch '{}'; while [ ! -f '{}' ]; do sleep 0.02; done; {}", started.string(), release.string(), WRITING_FFMPEG)));
    Result<void> first = Error { "not run" };
    std::thread automatic([&] { first = convert_recording_file(gated, id, "mp4"); });
    for (int i = 0; i < 3000 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // FAIL returns from the test, and destroying a thread that is still joinable ends the program,
    // so it is joined first. The release file is written before that, or a script starting late
    // would wait for it without end.
    if (!fs::exists(started)) {
        testing::write_text(release, "");
        automatic.join();
        FAIL() << "the stand-in FFmpeg never started";
    }

    // Another context and another target format, yet refused: the recording's id is what is held,
    // not the output name. The quick script gets its own folder so that the gated one is left
    // alone while it runs.
    auto second = convert_recording_file(context(fake_ffmpeg(dir / "quick", WRITING_FFMPEG)), id, "mkv");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, fmt::format(CONVERSION_IN_PROGRESS, id));
    EXPECT_TRUE(convert_recording_file(context(fake_ffmpeg(dir / "quick", WRITING_FFMPEG)), other, "mkv"));

    testing::write_text(release, "");
    automatic.join();
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(row(id).file_path, (folder / "show.mp4").string());
    // Once the first has ended the recording may be converted again.
    EXPECT_TRUE(convert_recording_file(context(fake_ffmpeg(dir / "quick", WRITING_FFMPEG)), id, "mkv"));
}

}
}
