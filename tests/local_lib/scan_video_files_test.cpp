/*
 * Runs scan_video_files over temporary folder trees and checks which files it lists by extension,
 * size, depth and link, and how it reports them. The fixture's scan helper turns a result into
 * sorted paths relative to the root, so most checks compare plain lists of names. Tests call the
 * scanner directly when they need the file name, size, error text or a different root. Files only
 * need the right name and length, since no test gives them real video content.
 */
#include "local_lib/scan_video_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kemra::local_lib {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t MIB = 1024 * 1024;

// Sparse, so a tree of large files costs no disk.
void sparse_file(const fs::path& path, std::uint64_t size)
{
    fs::create_directories(path.parent_path());
    // resize_file works only on an existing file, so an empty one is created and closed first.
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

std::vector<std::string> relative_paths(const std::vector<LocalFileEntry>& found, const fs::path& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : found)
        paths.push_back(fs::path(entry.path).lexically_relative(root).string());
    // The order in which a directory is read is not specified, so both sides of a comparison must
    // be sorted.
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ScanVideoFiles : public ::testing::Test {
protected:
    // Must stay declared before root, because members are initialised in declaration order and
    // root is built from dir.path().
    testing::TempDir dir { "kemra-scan" };
    fs::path root = dir.path() / "media";

    std::vector<std::string> scan(std::optional<std::uint64_t> min_size_mb = std::nullopt)
    {
        auto found = scan_video_files(root.string(), min_size_mb);
        // EXPECT is used because ASSERT returns without a value and would not compile here. A
        // failed scan is recorded as a test failure and then yields an empty list.
        EXPECT_TRUE(found) << found.error().message;
        return found ? relative_paths(found.value(), root) : std::vector<std::string> {};
    }
};

TEST_F(ScanVideoFiles, KeepsVideoFilesFromTheMinimumSizeUp)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        bool listed;
    };
    // With no minimum given the limit is 50 MiB, inclusive: 52428800 bytes are listed and 52428799
    // are not. Only the last extension counts, in either letter case, so "film.mkv.part" is out.
    // The name ".mkv" is a bare stem with no extension, so it is out too.
    const Case cases[] = {
        { "Movie.MKV", 60 * MIB, true },
        { "clip.mp4", 10 * MIB, false },
        { "notes.txt", 60 * MIB, false },
        { "exact.mkv", 50 * MIB, true },
        { "one-short.mkv", 50 * MIB - 1, false },
        { ".mkv", 60 * MIB, false },
        { "film.mkv.part", 60 * MIB, false },
        { "show.S01E01.ts", 60 * MIB, true },
        { "noextension", 60 * MIB, false },
        { "Disc.M2TS", 60 * MIB, true },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        sparse_file(root / c.name, c.size);
        if (c.listed)
            expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scan(), expected);

    auto found = scan_video_files(root.string(), std::nullopt).value();
    auto movie = std::find_if(found.begin(), found.end(), [](const auto& e) { return e.filename == "Movie.MKV"; });
    ASSERT_NE(movie, found.end());
    EXPECT_EQ(movie->path, (root / "Movie.MKV").string());
    EXPECT_EQ(movie->size, 60 * MIB);
}

TEST_F(ScanVideoFiles, AGivenMinimumReplacesTheDefaultAndAHugeOneKeepsNothing)
{
    sparse_file(root / "small.mkv", 2 * MIB);
    sparse_file(root / "tiny.mkv", 1);
    // The argument counts in MiB and is inclusive: 2 keeps the file of exactly 2 MiB and drops the
    // one of a single byte, while 0 keeps both.
    EXPECT_EQ(scan(2), std::vector<std::string> { "small.mkv" });
    EXPECT_EQ(scan(0), (std::vector<std::string> { "small.mkv", "tiny.mkv" }));
    // This many MiB does not fit into 64 bits as a byte count, yet the scan must still end with an
    // empty list and no error.
    EXPECT_TRUE(scan(std::numeric_limits<std::uint64_t>::max()).empty());
}

TEST_F(ScanVideoFiles, EntersSevenNestedFoldersButNotEight)
{
    // Builds media/d1/d2/.../d7. A file directly in d7 is still found, while one in d8 below it is
    // past the depth limit, although its name and size qualify.
    fs::path seven = root;
    for (int level = 1; level <= 7; ++level)
        seven /= "d" + std::to_string(level);
    sparse_file(seven / "deep7.mkv", 60 * MIB);
    sparse_file(seven / "d8" / "deep8.mkv", 60 * MIB);
    EXPECT_EQ(scan(), std::vector<std::string> { "d1/d2/d3/d4/d5/d6/d7/deep7.mkv" });
}

TEST_F(ScanVideoFiles, SkipsLinksInsideTheTreeButFollowsALinkedRoot)
{
    sparse_file(dir.path() / "elsewhere" / "linked.mkv", 60 * MIB);
    sparse_file(root / "real.mkv", 60 * MIB);
    fs::create_symlink(dir.path() / "elsewhere" / "linked.mkv", root / "link.mkv");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "linked-folder");
    EXPECT_EQ(scan(), std::vector<std::string> { "real.mkv" });

    // The scanned path is compared as text: lexically_relative does not touch the disk. Had the
    // scan resolved the link, the result would be "../media/real.mkv" instead of "real.mkv".
    fs::create_directory_symlink(root, dir.path() / "root-link");
    auto through_link = scan_video_files((dir.path() / "root-link").string(), std::nullopt);
    ASSERT_TRUE(through_link);
    EXPECT_EQ(relative_paths(through_link.value(), dir.path() / "root-link"), std::vector<std::string> { "real.mkv" });
}

TEST_F(ScanVideoFiles, AnUnreadableFolderDoesNotStopTheScan)
{
    sparse_file(root / "a" / "one.mkv", 60 * MIB);
    sparse_file(root / "locked" / "hidden.mkv", 60 * MIB);
    sparse_file(root / "z" / "two.mkv", 60 * MIB);
    fs::permissions(root / "locked", fs::perms::none);
    // Checked while the folder is still locked, since permission bits do not stop a privileged
    // user and the expected list depends on that.
    bool locked_out = ::access((root / "locked").c_str(), R_OK | X_OK) != 0;
    auto found = scan();
    // Restored before the comparison, because the contents of a folder without permissions cannot
    // be listed or deleted when the tree is cleaned up.
    fs::permissions(root / "locked", fs::perms::owner_all);
    std::vector<std::string> expected { "a/one.mkv", "z/two.mkv" };
    // Inserting at the second position keeps the list sorted: a, locked, z.
    if (!locked_out) // a privileged user reads it anyway
        expected.insert(expected.begin() + 1, "locked/hidden.mkv");
    EXPECT_EQ(found, expected);
}

TEST_F(ScanVideoFiles, AFileAsRootYieldsItselfWhenItQualifies)
{
    sparse_file(root / "Film.mkv", 60 * MIB);
    sparse_file(root / "small.mkv", MIB);
    auto found = scan_video_files((root / "Film.mkv").string(), std::nullopt);
    ASSERT_TRUE(found);
    ASSERT_EQ(found.value().size(), 1U);
    EXPECT_EQ(found.value()[0].filename, "Film.mkv");
    EXPECT_EQ(found.value()[0].path, (root / "Film.mkv").string());
    // A file below the minimum is a successful scan with no entries, not an error.
    EXPECT_TRUE(scan_video_files((root / "small.mkv").string(), std::nullopt).value().empty());
}

TEST_F(ScanVideoFiles, AMissingFolderFailsWithTheTextAsPassed)
{
    // Appending an empty component leaves a trailing slash, which the error message has to repeat
    // unchanged.
    std::string missing = (dir.path() / "gone" / "").string();
    EXPECT_EQ(scan_video_files(missing, std::nullopt).error().message, "folder does not exist: " + missing);
}

TEST_F(ScanVideoFiles, NamesThatAreNotUnicodeAreReplacedInThePathAndEmptyAsFileName)
{
    // The byte 0xff cannot occur in UTF-8. The file is still listed, but its path carries the
    // replacement character U+FFFD (bytes ef bf bd) in that place, so the reported path no longer
    // names the file on disk.
    std::string name = "bad\xff.mkv";
    sparse_file(root / name, 60 * MIB);
    auto found = scan_video_files(root.string(), std::nullopt).value();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].filename, "");
    EXPECT_EQ(found[0].path, (root / "bad\xef\xbf\xbd.mkv").string());
}

}
}
