// The HLS methods against the real yt-dlp and FFmpeg on loopback streams.
#include "download_fixture.h"
#include "downloads/active_downloads.h"
#include "downloads/download_task.h"
#include "downloads/progress_parsers.h"
#include "fakes/fake_media_server.h"
#include "platform/child_process.h"
#include "platform/spawn.h"
#include "support/temp_dir.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace kemra::downloads {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Looks for yt-dlp along PATH, if that is set. An empty result makes the fixture skip its tests.
std::optional<std::string> system_ytdlp()
{
    tools::ToolSearch search;
    if (const char* path = std::getenv("PATH"))
        search.path_variable = path;
    return tools::find_ytdlp(search);
}

// Live processes (not zombies) whose command line names the folder.
std::vector<std::string> processes_naming(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Process folders in /proc have purely numeric names; the other entries are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto stat = read_file(entry.path() / "stat");
        // The stat line reads "42 (sh) Z 1 ...", and the name in parentheses may itself contain
        // parentheses, so the last one is searched for. The state letter is two characters after
        // it: here ")" is at 6 and "Z" at 8. A process that ended meanwhile reads as empty text
        // and is skipped.
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        auto command = read_file(entry.path() / "cmdline");
        if (command.find(folder.string()) != std::string::npos)
            found.push_back(name + " " + command);
    }
    return found;
}

// Waits (bounded) until the check holds; answers whether it did.
bool eventually(const std::function<bool()>& check)
{
    // 300 rounds of 50 ms give about 15 seconds, with one last check after the loop.
    for (int i = 0; i < 300; ++i) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

// Counts the subtitle streams from what FFmpeg prints about the file. The result is also 0 when
// FFmpeg cannot be found or started.
std::size_t subtitle_streams_of(const fs::path& file)
{
    auto ffmpeg = tools::resolve_ffmpeg_path();
    if (!ffmpeg)
        return 0;
    // FFmpeg describes its input on standard error and fails for want of an output.
    auto text = std::make_shared<std::string>();
    // Text and mutex are held by shared pointers, so the output callback owns them as well and
    // does not depend on this function's locals.
    auto mutex = std::make_shared<std::mutex>();
    platform::ChildOptions options;
    options.argv = { ffmpeg.value().string(), "-hide_banner", "-i", file.string() };
    auto child = platform::ChildProcess::spawn(options, [text, mutex](const platform::ChildOutput& output) {
        std::lock_guard lock(*mutex);
        if (output.kind == platform::ChildOutput::Kind::Stderr)
            *text += output.text + "\n";
    });
    if (!child)
        return 0;
    (void)child.value()->wait_for_exit(std::chrono::seconds(30));
    // Output is stopped before the text is read; the lock then keeps the copy apart from a
    // callback still appending.
    child.value()->stop_output();
    std::lock_guard lock(*mutex);
    std::string diagnostics = *text;
    return count_subtitle_streams(diagnostics);
}

class HlsDownload : public ::testing::Test {
protected:
    // Skipping in `SetUp` keeps the test body from running, so the tests may rely on `ytdlp` being
    // set.
    void SetUp() override
    {
        ytdlp = system_ytdlp();
        if (!ytdlp)
            GTEST_SKIP() << "yt-dlp is not installed";
    }

    DownloadEnvironment environment(bool with_ytdlp)
    {
        auto environment = log.environment();
        auto emit = environment.emit;
        // Passes each event to the log first and then keeps the final ones. The log's emit has
        // released the mutex by the time it returns; locking it around that call would deadlock,
        // as `std::mutex` is not recursive.
        environment.emit = [this, emit](const DownloadEvent& event) {
            emit(event);
            if (event.status != DownloadStatus::Downloading) {
                std::lock_guard lock(log.mutex);
                finals.push_back(event);
            }
        };
        // A local copy, because a lambda cannot capture a member by value by its name alone.
        auto found = ytdlp;
        // Reporting yt-dlp as not found makes the download fall back to FFmpeg alone, even though
        // the tool is installed.
        environment.find_ytdlp = [found, with_ytdlp] { return with_ytdlp ? found : std::nullopt; };
        environment.resolve_ffmpeg = [] { return tools::resolve_ffmpeg_path(); };
        environment.child_environment = platform::environment_without_proxy_credentials();
        return environment;
    }

    // Has to come before `media`, which is built from its path.
    testing::TempDir media_dir;
    fakes::FakeMediaServer media { { media_dir.path(), 4, 200, "KemraTest/1.0" } };
    testing::TempDir dir;
    std::optional<std::string> ytdlp;
    EventLog log;
    std::vector<DownloadEvent> finals;
    ActiveDownloads registry;
};

TEST_F(HlsDownload, MkvIsRemuxedWithTheStreamSubtitlesAndWorkingFilesGo)
{
    for (bool with_ytdlp : { true, false }) {
        SCOPED_TRACE(with_ytdlp ? "yt-dlp" : "FFmpeg alone");
        // Both rounds use the same fixture, so the first round's final event has to go before the
        // count is checked.
        finals.clear();
        // Each round gets its own folder, so the listing below shows the files of that round
        // alone.
        auto save = dir.path() / (with_ytdlp ? "a" : "b") / "Show.mkv";
        DownloadRequest request { "id", "Show", media.url("/subs/master.m3u8"), save.string() };
        run_download_task(environment(with_ytdlp), registry, request, registry.register_download("id"));

        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].status, DownloadStatus::Completed) << finals[0].error.value_or("");
        ASSERT_TRUE(fs::exists(save));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(save.parent_path()))
            left.push_back(entry.path().filename().string());
        // Just the finished file may remain; the working stream and subtitle files must be gone
        // after the remux.
        EXPECT_EQ(left, std::vector<std::string> { "Show.mkv" });
        // FFmpeg of this platform reads no subtitle rendition of a playlist;
        // yt-dlp leaves it beside the stream for the remux.
        if (with_ytdlp) {
            EXPECT_EQ(subtitle_streams_of(save), 1u);
        }
    }
}

TEST_F(HlsDownload, VideoOnlyLeavesTheSubtitlesOut)
{
    auto save = dir.path() / "Show.mkv";
    DownloadRequest request { "id", "Show", media.url("/subs/master.m3u8"), save.string() };
    // The same playlist as above, so a subtitle stream in the result could only mean that this
    // setting was ignored.
    request.extract_subtitles = false;
    run_download_task(environment(true), registry, request, registry.register_download("id"));
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].status, DownloadStatus::Completed) << finals[0].error.value_or("");
    EXPECT_EQ(subtitle_streams_of(save), 0u);
}

TEST_F(HlsDownload, CancelLeavesNoChildAlive)
{
    // A live playlist never ends: yt-dlp hands it to an FFmpeg of its own.
    auto save = dir.path() / "Live.ts";
    DownloadRequest request { "live", "Live", media.url("/rolling.m3u8"), save.string() };
    // Runs on its own thread because a live download does not return until it is canceled. The
    // lambda refers to locals, so the thread has to be joined before they go.
    std::thread task([&] { run_download_task(environment(true), registry, request, registry.register_download("live")); });
    // A file at the final or the ".part" name shows that the tool is running and the id is
    // registered, so the cancel finds its target. This expects rather than asserts: an early
    // return would destroy a joinable thread, which ends the program.
    EXPECT_TRUE(eventually([&] { return fs::exists(save) || fs::exists(save.string() + ".part"); }));
    registry.send("live", ControlValue::Cancel);
    task.join();

    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].status, DownloadStatus::Canceled);
    // The check looks for the temporary folder in the command lines of running processes. It
    // waits, as a killed process may take a moment to vanish.
    EXPECT_TRUE(eventually([&] { return processes_naming(dir.path()).empty(); })) << fmt::format("{}", fmt::join(processes_naming(dir.path()), "\n"));
    EXPECT_FALSE(fs::exists(save));
}

TEST(RemuxFailure, KeepsTheStreamAndItsSubtitles)
{
    testing::TempDir dir;
    // A stand-in for yt-dlp that leaves a broken stream and a subtitle file.
    auto tool = dir.path() / "fake-ytdlp";
    // The script walks its arguments, takes the one after -o as the output path, writes text that
    // is no media stream there and puts a subtitle file beside it with ".en.vtt" added. It
    // succeeds, so the failure comes from the remux.
    write_file(tool, "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                     "printf 'not a stream' > \"$out\"\nprintf 'WEBVTT\\n\\n00:00.000 --> 00:01.000\\nhi\\n' > \"$out.en.vtt\"\n");
    ::chmod(tool.c_str(), 0755);
    EventLog log;
    auto environment = log.environment();
    std::vector<DownloadEvent> finals;
    environment.emit = [&](const DownloadEvent& event) {
        if (event.status != DownloadStatus::Downloading)
            finals.push_back(event);
    };
    environment.find_ytdlp = [tool] { return tool.string(); };
    environment.resolve_ffmpeg = [] { return tools::resolve_ffmpeg_path(); };
    environment.child_environment = platform::environment_without_proxy_credentials();
    ActiveDownloads registry;
    auto save = dir.path() / "Out" / "Film.mkv";
    // The script ignores the address, so nothing has to answer there.
    DownloadRequest request { "id", "Film", "http://127.0.0.1:9/x.m3u8", save.string() };
    request.extract_subtitles = false;
    run_download_task(environment, registry, request, registry.register_download("id"));

    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].status, DownloadStatus::Failed);
    auto error = finals[0].error.value_or("");
    EXPECT_TRUE(error.starts_with("Post-processing failed: FFmpeg remux failed: ")) << error;
    // For a save path ending in "Film.mkv" the kept stream is "Film.mkv.temp.ts" and its subtitle
    // file "Film.mkv.temp.ts.en.vtt". The message has to tell the user where the stream is, since
    // no finished file exists.
    EXPECT_TRUE(error.ends_with(fmt::format("(stream kept at {}.temp.ts)", save.string()))) << error;
    EXPECT_TRUE(fs::exists(save.string() + ".temp.ts"));
    EXPECT_TRUE(fs::exists(save.string() + ".temp.ts.en.vtt"));
    EXPECT_FALSE(fs::exists(save));

    // Deleting by the save path has to clear the kept working files too, although the save path
    // itself was never created.
    delete_download_files(save.string());
    EXPECT_TRUE(fs::is_empty(save.parent_path()));
}

}
}
