#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Every test executable gets its own XDG folders, so no test reads or writes
// the user's real settings, library or logs.
int main(int argc, char** argv)
{
    kemra::testing::TempDir root("kemra-xdg");
    for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" }) {
        auto folder = root.path() / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("HOME", root.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
