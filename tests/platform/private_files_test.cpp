#include "platform/paths.h"
#include "platform/private_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kemra::platform {
namespace {

namespace fs = std::filesystem;
using kemra::testing::TempDir;
using kemra::testing::write_text;

unsigned mode_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void put(const fs::path& path, unsigned mode)
{
    write_text(path, "x");
    ::chmod(path.c_str(), mode);
}

AppPaths paths_in(const TempDir& root)
{
    AppPaths paths;
    paths.data = root.path() / "share" / std::string(APP_IDENTIFIER);
    paths.logs = paths.data / "logs";
    return paths;
}

TEST(PrivateFiles, AFreshDataFolderIsCreatedForItsOwnerOnly)
{
    TempDir root;
    auto paths = paths_in(root);
    ASSERT_TRUE(secure_data_folder(paths));
    EXPECT_EQ(mode_of(paths.data), 0700u);
    EXPECT_TRUE(fs::is_empty(paths.data));
}

TEST(PrivateFiles, StartNarrowsWhatEarlierRunsLeftOpenAndNothingElse)
{
    TempDir root;
    TempDir outside;
    auto paths = paths_in(root);
    fs::create_directories(paths.data / "backups");
    fs::create_directories(paths.data / "logs");
    ::chmod(paths.data.c_str(), 0755);
    ::chmod((paths.data / "backups").c_str(), 0775);
    ::chmod((paths.data / "logs").c_str(), 0755);
    for (const char* name : { "kemra.db", "kemra.db-wal", "kemra.db-shm", "window_state.json" })
        put(paths.data / name, 0644);
    put(paths.data / "notes.txt", 0644);
    put(outside / "linked.db", 0644);
    fs::remove(paths.data / "kemra.db-shm");
    fs::create_symlink(outside / "linked.db", paths.data / "kemra.db-shm");

    ASSERT_TRUE(secure_data_folder(paths));
    EXPECT_EQ(mode_of(paths.data), 0700u);
    EXPECT_EQ(mode_of(paths.data / "backups"), 0700u);
    for (const char* name : { "kemra.db", "kemra.db-wal", "window_state.json" })
        EXPECT_EQ(mode_of(paths.data / name), 0600u) << name;
    // Only the listed entries; a link is not followed to what it points at.
    EXPECT_EQ(mode_of(paths.data / "notes.txt"), 0644u);
    EXPECT_EQ(mode_of(paths.data / "logs"), 0755u);
    EXPECT_EQ(mode_of(outside / "linked.db"), 0644u);
}

TEST(PrivateFiles, ADatabaseIsCreatedPrivateAndAWiderOneIsNarrowed)
{
    TempDir root;
    ASSERT_TRUE(prepare_private_database(root / "new.db"));
    EXPECT_EQ(mode_of(root / "new.db"), 0600u);
    EXPECT_EQ(fs::file_size(root / "new.db"), 0u);

    put(root / "old.db", 0664);
    put(root / "old.db-wal", 0644);
    ASSERT_TRUE(prepare_private_database(root / "old.db"));
    EXPECT_EQ(mode_of(root / "old.db"), 0600u);
    EXPECT_EQ(mode_of(root / "old.db-wal"), 0600u);
    EXPECT_EQ(kemra::testing::read_text(root / "old.db"), "x");
}

}
}
