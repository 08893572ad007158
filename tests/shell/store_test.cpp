/*
 * Tests the store registry directly on temporary folders: sharing of instances, refused paths,
 * broken files, and saves that are cut short. Opening a store reads its file and clears away
 * temporary files left by earlier saves, set changes the value in memory, and save puts it on
 * disk. The kill test runs a real child process and ends it in the middle of its saves, so it
 * relies on POSIX calls.
 */
#include "shell/store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kemra::shell {
namespace {

using kemra::testing::read_text;
using kemra::testing::TempDir;
using kemra::testing::write_text;

TEST(Store, OneInstancePerFileSharedByEveryCaller)
{
    TempDir dir;
    StoreRegistry registry(dir.path());
    // Two spellings of one file give the same object, so a value set through one is seen through
    // the other before anything is saved.
    auto first = registry.open(".settings.dat");
    auto second = registry.open("./.settings.dat");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.value().get(), second.value().get());

    first.value()->set("settings", { { "hardwareAcceleration", false } });
    EXPECT_EQ(second.value()->get("settings").value()["hardwareAcceleration"], false);
    ASSERT_TRUE(first.value()->save());

    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / ".settings.dat").c_str(), &info), 0);
    // The saved file can be read and written by its owner and by nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Json::parse(read_text(dir.path() / ".settings.dat"))["settings"]["hardwareAcceleration"], false);
}

TEST(Store, RefusesPathsOutsideTheDataFolder)
{
    TempDir dir;
    StoreRegistry registry(dir.path());
    // The last entry starts inside the folder but climbs two levels after going down one, so it
    // ends outside.
    for (const char* bad : { "", "/etc/passwd", "../outside.dat", "sub/../../outside.dat" })
        EXPECT_FALSE(registry.open(bad).has_value()) << bad;
    EXPECT_TRUE(registry.open("sub/inside.dat").has_value());
    // The length is given because the text contains a NUL: 10 characters, the NUL and 18 more make
    // 29. Without it the string would end at "inside.dat" and look like a valid name.
    auto cut = registry.open(std::string("inside.dat\0/../../outside.dat", 29));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "invalid path: contains a NUL byte");
}

TEST(Store, ACorruptFileIsAnErrorAndIsLeftAsItWas)
{
    TempDir dir;
    write_text(dir.path() / ".settings.dat", "{ not json");
    StoreRegistry registry(dir.path());
    auto store = registry.open(".settings.dat");
    // An unreadable file must not open as an empty store, since a later save would then replace
    // what the user still has on disk.
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(read_text(dir.path() / ".settings.dat"), "{ not json");
}

TEST(Store, AKillDuringSaveLeavesTheOldOrTheNewFile)
{
    TempDir dir;
    auto path = dir.path() / "big.dat";
    // A large value makes each save take longer, which gives the kill a better chance of landing
    // inside one.
    const std::string filler(200'000, 'x');

    for (int round = 0; round < 12; ++round) {
        {
            // The block ends the parent's registry and store before the fork, and each round
            // starts again from a complete file with generation 0.
            StoreRegistry registry(dir.path());
            auto store = registry.open("big.dat").value();
            store->set("generation", 0);
            store->set("filler", filler);
            ASSERT_TRUE(store->save());
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves in a loop until it is killed. It does not leave this block, so it never
        // runs the rest of the test or removes the shared temporary folder. The parent kills it
        // after 1 ms in round 0 and after 19.7 ms in round 11, to hit different moments of a save.
        if (child == 0) {
            StoreRegistry registry(dir.path());
            auto store = registry.open("big.dat").value();
            for (int generation = 1;; ++generation) {
                store->set("generation", generation);
                (void)store->save();
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + round * 1700));
        ::kill(child, SIGKILL);
        // The parent waits for the child to be gone, so no save is still running when the file is
        // read.
        int status = 0;
        ::waitpid(child, &status, 0);

        // With false as the last argument a torn file gives a discarded value instead of an
        // exception, so the failure can name its round.
        auto parsed = Json::parse(read_text(path), nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": the store file is torn";
        EXPECT_EQ(parsed["filler"], filler);
        // Any integer will do: 0 if no save of the child was finished, otherwise the generation
        // that was saved last.
        EXPECT_TRUE(parsed["generation"].is_number_integer());
    }
    // The next start clears what the killed saves left.
    StoreRegistry registry(dir.path());
    // Opening the store does the clearing, so it has to come before the folder is listed.
    ASSERT_TRUE(registry.open("big.dat"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "big.dat" });
}

TEST(Store, OpeningRemovesOnlyItsOwnLeftOverTemporaryFiles)
{
    TempDir dir;
    TempDir outside;
    write_text(dir / ".settings.dat", R"({"kept":true})");
    write_text(outside / "target", "not ours");
    // A leftover is this store's name, ".tmp-" and exactly six letters or digits. "abc" is too
    // short, "abc1234" too long, "ab.def" has a dot, and ".other.dat" is another store. "Folder"
    // and "Link01" fit the pattern but are a directory and a symbolic link, so they stay as well.
    const std::vector<std::string> kept = { ".settings.dat", ".settings.dat.tmp-abc", ".settings.dat.tmp-abc1234",
        ".settings.dat.tmp-ab.def", ".other.dat.tmp-Ab12cD", ".settings.dat.tmp-Folder", ".settings.dat.tmp-Link01" };
    // These two fit the pattern and are regular files, so they are the ones that must disappear.
    for (const auto& name : { ".settings.dat.tmp-Ab12cD", ".settings.dat.tmp-zzzzzz" })
        write_text(dir / name, "{ half");
    for (const auto& name : { ".settings.dat.tmp-abc", ".settings.dat.tmp-abc1234", ".settings.dat.tmp-ab.def",
             ".other.dat.tmp-Ab12cD" })
        write_text(dir / name, "x");
    std::filesystem::create_directory(dir / ".settings.dat.tmp-Folder");
    std::filesystem::create_symlink(outside / "target", dir / ".settings.dat.tmp-Link01");

    StoreRegistry registry(dir.path());
    auto store = registry.open(".settings.dat");
    ASSERT_TRUE(store);
    EXPECT_EQ(store.value()->get("kept"), Json(true));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    auto expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The file behind the link must be unchanged too, not just the link itself.
    EXPECT_EQ(read_text(outside / "target"), "not ours");
}

}
}
