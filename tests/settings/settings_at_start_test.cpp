/*
 * Checks the reading of the settings file at start, before an application exists. A file the store
 * could not load is renamed to a dated name beside it, so the start goes on with defaults and the
 * old content is kept. Anything else is returned as text and left in place. The time is passed in,
 * which makes the dated name predictable.
 */
#include "settings/read_setting.h"
#include "settings/settings_at_start.h"

#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "shell/store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace kemra::settings {
namespace {

using kemra::testing::names_in;
using kemra::testing::read_text;
using kemra::testing::TempDir;
using kemra::testing::write_text;

// 2026-12-19 05:35:00 on this machine's clock.
std::chrono::system_clock::time_point at_five_thirty_five()
{
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December. With tm_isdst at -1, mktime
    // works out daylight saving itself. The fields are local time, as is the kept file's name, so
    // the test does not depend on the time zone.
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 19;
    local.tm_hour = 5;
    local.tm_min = 35;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

constexpr const char* KEPT_NAME = ".settings.dat.unreadable-2026-12-19T05-35-00";

std::string nested_member(std::size_t depth)
{
    // The depth counts the arrays in the member's value, not the object around it: depth 2 gives
    // {"settings":[[]]}.
    return R"({"settings":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(SettingsAtStart, AFileTheStoreCannotLoadIsSetAsideAndTheStartGoesOnWithDefaults)
{
    struct Case {
        const char* name;
        std::optional<std::string> content;
        bool set_aside;
    };
    // The two depth cases sit on either side of the loader's limit. An empty file is accepted and
    // answers "", which differs from the missing file's nullopt.
    const Case cases[] = {
        { "no file", std::nullopt, false },
        { "readable", R"({"settings":{"hardwareAcceleration":false}})", false },
        { "empty", "", false },
        { "as deep as the loader reads", nested_member(shell::MAX_STORED_VALUE_DEPTH), false },
        { "one level deeper", nested_member(shell::MAX_STORED_VALUE_DEPTH + 1), true },
        { "not JSON", "{ not json", true },
        { "not an object", "[1]", true },
    };
    for (const auto& c : cases) {
        TempDir folder;
        auto file = folder / ".settings.dat";
        if (c.content)
            write_text(file, *c.content);
        auto start = read_settings_at_start(file, at_five_thirty_five());
        if (!c.set_aside) {
            EXPECT_EQ(start.text, c.content) << c.name;
            EXPECT_FALSE(start.set_aside) << c.name;
            EXPECT_EQ(start.problem, "") << c.name;
            continue;
        }
        EXPECT_FALSE(start.text) << c.name;
        ASSERT_EQ(start.set_aside, folder / KEPT_NAME) << c.name;
        EXPECT_TRUE(start.problem.starts_with("Failed to load store ")) << c.name << ": " << start.problem;
        // The kept file is the only one left, so it was moved and not copied; a copy would leave
        // the bad file to fail at the next start.
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string> { KEPT_NAME }) << c.name;
        EXPECT_EQ(read_text(folder / KEPT_NAME), *c.content) << c.name;
    }
}

TEST(SettingsAtStart, AfterASetAsideSettingsReadAsAbsentAndNewOnesAreKept)
{
    TempDir folder;
    platform::AppPaths paths;
    paths.data = folder.path();
    auto file = paths.data_file(SETTINGS_STORE_FILE);
    // Takes the name the set-aside file would get at this second, which forces the numbered one.
    write_text(folder / KEPT_NAME, "an earlier one");
    write_text(file, nested_member(shell::MAX_STORED_VALUE_DEPTH + 1));

    auto start = read_settings_at_start(file, at_five_thirty_five());
    // An earlier file of the same second is not replaced.
    ASSERT_EQ(start.set_aside, folder / (std::string(KEPT_NAME) + "-2"));
    EXPECT_EQ(read_text(folder / KEPT_NAME), "an earlier one");

    kemra::testing::FakeMainThread main_thread;
    // Built after the file was moved away, so its store finds nothing and the setting reads as
    // absent.
    shell::AppHandle app(paths, main_thread, 1);
    EXPECT_FALSE(read_setting(app, "hardwareAcceleration"));
    auto store = app.stores().open(SETTINGS_STORE_FILE);
    ASSERT_TRUE(store) << store.error().message;
    store.value()->set("settings", { { "hardwareAcceleration", false } });
    // Saving writes a new file under the usual name, which the second start below then reads from
    // disk.
    ASSERT_TRUE(store.value()->save());
    EXPECT_EQ(read_setting(app, "hardwareAcceleration"), Json(false));

    auto next = read_settings_at_start(file, at_five_thirty_five());
    EXPECT_FALSE(next.set_aside);
    ASSERT_TRUE(next.text);
    EXPECT_EQ(Json::parse(*next.text), (Json { { "settings", { { "hardwareAcceleration", false } } } }));
}

}
}
