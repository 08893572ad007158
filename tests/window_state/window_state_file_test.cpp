/*
 * These tests cover the state file's text format and how it is stored on disk. Parsing is checked
 * by serialising the result again and comparing strings, which also fixes the member order of the
 * output. The disk test writes twice to one path, then looks at the content, the permissions and
 * the folder around it.
 */
#include "window_state/window_state_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kemra::window_state {
namespace {

TEST(WindowStateFile, ReadsMembersInAnyOrderAndRefusesWhatItCannotTrust)
{
    struct Case {
        const char* text;
        std::optional<std::string> parsed; // serialised back; none: unusable
    };
    // Width and height must be whole numbers from 0 to 4294967295, x and y whole numbers in the
    // signed 32-bit range. The four are required, the two flags default to false when absent, and
    // unknown members are ignored. Parsing doesn't judge plausibility: a height of 0 or an x of
    // -10000 is accepted here and refused only when the geometry is to be used.
    const Case cases[] = {
        { R"({"y":2,"x":1,"height":600,"width":800,"fullscreen":true,"maximized":true})",
            R"({"width":800,"height":600,"x":1,"y":2,"maximized":true,"fullscreen":true})" },
        { R"({"width":800,"height":600,"x":-10000,"y":0,"extra":[1]})",
            R"({"width":800,"height":600,"x":-10000,"y":0,"maximized":false,"fullscreen":false})" },
        { R"({"width":4294967295,"height":0,"x":-2147483648,"y":2147483647})",
            R"({"width":4294967295,"height":0,"x":-2147483648,"y":2147483647,"maximized":false,"fullscreen":false})" },
        { R"({"height":600,"x":1,"y":2})", std::nullopt },
        { R"({"width":-800,"height":600,"x":1,"y":2})", std::nullopt },
        { R"({"width":4294967296,"height":600,"x":1,"y":2})", std::nullopt },
        { R"({"width":800,"height":600,"x":2147483648,"y":2})", std::nullopt },
        { R"({"width":800.5,"height":600,"x":1,"y":2})", std::nullopt },
        { R"({"width":"800","height":600,"x":1,"y":2})", std::nullopt },
        { R"({"width":800,"height":600,"x":1,"y":2,"maximized":"true"})", std::nullopt },
        { R"([800,600,1,2])", std::nullopt },
        { R"({"width":800,)", std::nullopt },
    };
    for (const auto& c : cases) {
        auto parsed = parse_window_state(c.text);
        if (!c.parsed) {
            EXPECT_FALSE(parsed) << c.text;
            // An unusable text has no value to serialise, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(serialize_window_state(parsed.value()), *c.parsed);
    }
}

TEST(WindowStateFile, WritesAPrivateFileInAFolderItCreatesAndReplacesItWhole)
{
    kemra::testing::TempDir folder;
    auto path = folder / "data" / "nested" / "window_state.json";
    // Neither "data" nor "nested" exists yet, so this call has to create both levels. The second
    // call finds the file in place and must replace it.
    ASSERT_TRUE(write_window_state_file(path, { 800, 600, 1, 2, false, true }));
    ASSERT_TRUE(write_window_state_file(path, { 1024, 768, 3, 4, true, false }));

    EXPECT_EQ(kemra::testing::read_text(path), R"({"width":1024,"height":768,"x":3,"y":4,"maximized":true,"fullscreen":false})");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode, leaving read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1U) << "no temporary file is left beside it";

    EXPECT_FALSE(read_window_state_file(folder / "missing.json"));
}

}
}
