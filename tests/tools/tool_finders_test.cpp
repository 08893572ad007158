/*
 * Checks in which order the finders look for yt-dlp, mpv and ffmpeg, and what counts as a hit in
 * each place. The order tests begin with empty folders and add tools from the last choice to the
 * first, so each new one has to take over from the one before, while files that must not count are
 * added in between and change nothing. The folders and the PATH text are handed over in a
 * ToolSearch, so the real PATH need not be changed.
 */
#include "tools/tool_finders.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemra::tools {
namespace {

namespace fs = std::filesystem;

// Next to the program a tool may also carry the target triple in its name. For yt-dlp and mpv that
// name comes before the plain one, for ffmpeg after it.
const std::string YTDLP_TRIPLE = fmt::format("yt-dlp-{}", TARGET_TRIPLE);
const std::string FFMPEG_TRIPLE = fmt::format("ffmpeg-{}", TARGET_TRIPLE);

// A program folder, a current folder inside a tree, and two PATH folders.
class ToolFindersTest : public ::testing::Test {
protected:
    ToolFindersTest()
    {
        for (const auto* name : { "program", "tree/build", "path1", "path2" })
            fs::create_directories(root / name);
        search.program_folder = root / "program";
        // The current folder lies two levels deep, so that the folders one and two levels up, tree
        // and root, are still inside the temporary folder.
        search.current_folder = root / "tree" / "build";
        search.path_variable = (root / "path1").string() + ":" + (root / "path2").string();
    }

    // Writes a small script and returns its path, so that a test can create a tool and name the
    // expected hit at once. A second call for the same path with the default mode makes a file
    // executable that was not.
    fs::path tool(const fs::path& path, unsigned mode = 0755)
    {
        // Folders such as root/bin are not created by the tests, so this relies on write_text to
        // make them. The mode is set afterwards because chmod needs the file to exist.
        kemra::testing::write_text(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
        return path;
    }

    kemra::testing::TempDir root;
    ToolSearch search;
};

TEST_F(ToolFindersTest, YtdlpCandidateOrder)
{
    EXPECT_EQ(find_ytdlp(search), std::nullopt);

    auto youtube_dl = tool(root / "path2" / "youtube-dl");
    EXPECT_EQ(find_ytdlp(search), youtube_dl.string());

    tool(root / "path1" / "yt-dlp", 0644); // not executable: not a hit
    // A yt-dlp in path1 that cannot run does not end the search: path2 is still tried, and yt-dlp
    // there comes before youtube-dl.
    auto on_path = tool(root / "path2" / "yt-dlp");
    EXPECT_EQ(find_ytdlp(search), on_path.string());

    auto plain = tool(root / "program" / "yt-dlp");
    EXPECT_EQ(find_ytdlp(search), plain.string());

    auto triple = tool(root / "program" / YTDLP_TRIPLE);
    EXPECT_EQ(find_ytdlp(search), triple.string());

    // The copy the program updates for the user comes first, once it runs.
    search.user_tools_folder = root / "user-bin";
    tool(root / "user-bin" / "yt-dlp", 0644);
    EXPECT_EQ(find_ytdlp(search), triple.string());
    auto updated = tool(root / "user-bin" / "yt-dlp");
    EXPECT_EQ(find_ytdlp(search), updated.string());
}

TEST_F(ToolFindersTest, YtdlpNextToTheProgramNeedsOnlyToExist)
{
    // A folder of that name is already a hit, so neither the file type nor the executable bit is
    // checked in this place.
    fs::create_directories(root / "program" / "yt-dlp");
    EXPECT_EQ(find_ytdlp(search), (root / "program" / "yt-dlp").string());
}

TEST_F(ToolFindersTest, MpvCandidateOrder)
{
    EXPECT_EQ(find_mpv(search), std::nullopt);

    auto on_path = tool(root / "path2" / "mpv");
    EXPECT_EQ(find_mpv(search), on_path);

    tool(root / "program" / "mpv", 0644); // not executable: not a hit
    // At this place mpv must be executable, where yt-dlp needs only to exist.
    EXPECT_EQ(find_mpv(search), on_path);

    auto plain = tool(root / "program" / "mpv");
    EXPECT_EQ(find_mpv(search), plain);

    auto triple = tool(root / "program" / fmt::format("mpv-{}", TARGET_TRIPLE));
    EXPECT_EQ(find_mpv(search), triple);
}

TEST_F(ToolFindersTest, FfmpegBinaryCandidateOrder)
{
    EXPECT_EQ(find_ffmpeg_binary(search), std::nullopt);

    auto on_path = tool(root / "path1" / "ffmpeg");
    EXPECT_EQ(find_ffmpeg_binary(search), on_path);

    // Seen from tree/build, root/bin is two levels up and tree/bin one. The nearer folder wins,
    // and the current folder's own bin holds the plain name instead of the triple.
    auto two_up = tool(root / "bin" / FFMPEG_TRIPLE);
    // Hits around the current folder come back in canonical form, so the expected path is made
    // canonical too; otherwise a symbolic link in the temporary path would make equal files differ
    // as text.
    EXPECT_EQ(find_ffmpeg_binary(search), fs::canonical(two_up));
    auto one_up = tool(root / "tree" / "bin" / FFMPEG_TRIPLE);
    EXPECT_EQ(find_ffmpeg_binary(search), fs::canonical(one_up));
    auto development = tool(root / "tree" / "build" / "bin" / "ffmpeg");
    EXPECT_EQ(find_ffmpeg_binary(search), fs::canonical(development));

    fs::create_directories(root / "program" / "ffmpeg"); // a folder fails the file test
    EXPECT_EQ(find_ffmpeg_binary(search), fs::canonical(development));
    auto triple = tool(root / "program" / FFMPEG_TRIPLE);
    EXPECT_EQ(find_ffmpeg_binary(search), triple);
    // The folder has to go before a file can be written at the same path.
    fs::remove(root / "program" / "ffmpeg");
    auto plain = tool(root / "program" / "ffmpeg");
    EXPECT_EQ(find_ffmpeg_binary(search), plain);
}

TEST_F(ToolFindersTest, ResolveFfmpegPathCandidateOrder)
{
    auto missing = resolve_ffmpeg_path(search);
    ASSERT_FALSE(missing);
    // Here a miss is an error with a fixed message, while find_ffmpeg_binary answers nullopt.
    EXPECT_EQ(missing.error().message, FFMPEG_NOT_FOUND);

    // The development folders are never looked at.
    tool(root / "tree" / "build" / "bin" / "ffmpeg");
    EXPECT_FALSE(resolve_ffmpeg_path(search));

    auto on_path = tool(root / "path2" / "ffmpeg");
    EXPECT_EQ(resolve_ffmpeg_path(search).value(), on_path);

    auto triple = tool(root / "program" / FFMPEG_TRIPLE);
    EXPECT_EQ(resolve_ffmpeg_path(search).value(), triple);

    fs::create_directories(root / "program" / "ffmpeg"); // anything at that path counts
    EXPECT_EQ(resolve_ffmpeg_path(search).value(), root / "program" / "ffmpeg");
}

TEST_F(ToolFindersTest, NoProgramFolderSkipsItsCandidates)
{
    search.program_folder.reset();
    auto on_path = tool(root / "path1" / "yt-dlp");
    EXPECT_EQ(find_ytdlp(search), on_path.string());
}

TEST_F(ToolFindersTest, PathSearchSkipsEmptyAndRelativeEntries)
{
    // The current folder belongs to the whole process. It is put back before the check, so a
    // failing expectation cannot leave later tests in root.
    auto previous = fs::current_path();
    fs::current_path(root.path());
    tool(root / "yt-dlp");
    tool(root / "relative" / "yt-dlp");
    auto absolute = tool(root / "path2" / "yt-dlp");

    // The text splits into two empty entries, "relative" and path2. An empty entry taken as the
    // current folder would find root/yt-dlp, and the relative one root/relative/yt-dlp; both exist
    // and are executable, so the result shows that they were skipped.
    auto found = search_path("::relative:" + (root / "path2").string(), "yt-dlp");
    fs::current_path(previous);
    EXPECT_EQ(found, absolute);
}

}
}
