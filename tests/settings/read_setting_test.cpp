/*
 * Checks how one setting is looked up in the settings file and how its value is narrowed to a
 * kind. A lookup tries the member of the "settings" object first and the top level second; a
 * missing or unreadable file counts as absent. The fixture writes the file and then builds an
 * application on that folder, so each case reads through the real store.
 */
#include "settings/read_setting.h"

#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::settings {
namespace {

struct Case {
    const char* name;
    const char* store;   // the text of .settings.dat; nullptr: no file
    const char* key;
    const char* expected; // JSON text of the answer; nullptr: absent
};

// An application whose data folder holds the given settings file.
struct Fixture {
    explicit Fixture(const char* store_text)
    {
        paths.data = folder.path();
        paths.logs = folder / "logs";
        paths.cache = folder / "cache";
        if (store_text)
            kemra::testing::write_text(paths.data_file(SETTINGS_STORE_FILE), store_text);
        // Built last, once the file is in place. As the last member it is also destroyed first,
        // before the main thread object it was given and the folder.
        app.emplace(paths, main_thread, 1);
    }

    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    kemra::testing::FakeMainThread main_thread;
    std::optional<shell::AppHandle> app;
};

// A member that is present wins even when it is null, so "popoutHwdecEnabled" answers null and not
// the top level's true. The key "settings" has no member of that name inside the object, so the
// fallback finds the object itself and returns it whole.
TEST(ReadSetting, InsideSettingsFirstThenTopLevel)
{
    const Case cases[] = {
        { "settings object wins", R"({"settings":{"playerEngine":"libmpv"},"playerEngine":"mpv"})", "playerEngine",
            R"("libmpv")" },
        { "top level without settings", R"({"playerEngine":"mpv"})", "playerEngine", R"("mpv")" },
        { "settings not an object", R"({"settings":"x","mpvQuality":"high"})", "mpvQuality", R"("high")" },
        { "member missing falls back", R"({"settings":{},"mpvQuality":"low"})", "mpvQuality", R"("low")" },
        { "null member is null", R"({"settings":{"popoutHwdecEnabled":null},"popoutHwdecEnabled":true})",
            "popoutHwdecEnabled", "null" },
        { "nowhere", R"({"settings":{"a":1}})", "b", nullptr },
        { "no file", nullptr, "playerEngine", nullptr },
        { "unreadable store", "not json", "playerEngine", nullptr },
        { "whole settings object", R"({"settings":{"a":1}})", "settings", R"({"a":1})" },
        { "exact key only", R"({"settings":{"PlayerEngine":"x"}})", "playerEngine", nullptr },
    };
    for (const auto& c : cases) {
        Fixture fixture(c.store);
        auto answer = read_setting(*fixture.app, c.key);
        // Absent and null are different answers: a nullptr expects no value, while the text "null"
        // expects a value that is JSON null.
        if (!c.expected) {
            EXPECT_FALSE(answer.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(*answer, Json::parse(c.expected)) << c.name;
    }
}

TEST(ReadSetting, SettingsMemberIgnoresTopLevel)
{
    Fixture fixture(R"({"settings":{"minimizeToTray":true},"logRetentionDays":1})");
    // read_settings_member has no fallback, so logRetentionDays, which stands only at the top
    // level, is absent.
    EXPECT_EQ(read_settings_member(*fixture.app, "minimizeToTray"), Json(true));
    EXPECT_FALSE(read_settings_member(*fixture.app, "logRetentionDays").has_value());
}

TEST(ReadSetting, TypedViewsTreatTheWrongKindAsMissing)
{
    EXPECT_EQ(as_bool(Json(true)), true);
    EXPECT_EQ(as_bool(Json(false)), false);
    // No conversion takes place: neither the text "true" nor the number 1 counts as a bool.
    for (const auto& other : { Json("true"), Json(1), Json(nullptr), Json::object() })
        EXPECT_FALSE(as_bool(other).has_value()) << other.dump();
    EXPECT_FALSE(as_bool(std::nullopt).has_value());

    EXPECT_EQ(as_non_negative_integer(Json(0)), 0u);
    EXPECT_EQ(as_non_negative_integer(Json(3)), 3u);
    // 2^64 - 1 is the largest value accepted. Parsing stores it as unsigned, while Json(3) holds a
    // signed integer, so both kinds have to be handled.
    EXPECT_EQ(as_non_negative_integer(Json::parse("18446744073709551615")), 18446744073709551615ull);
    // 3.0 is parsed as a floating-point number and is refused although its value is whole.
    for (const auto& other : { Json(-1), Json(3.5), Json::parse("3.0"), Json("3"), Json(true) })
        EXPECT_FALSE(as_non_negative_integer(other).has_value()) << other.dump();
}

TEST(ReadSetting, RemoteControlEnabledAsTextIsNotTrue)
{
    Fixture text(R"({"settings":{"remoteControlEnabled":"true"}})");
    EXPECT_FALSE(read_bool_setting(*text.app, "remoteControlEnabled").has_value());
    Fixture flag(R"({"settings":{"remoteControlEnabled":true}})");
    EXPECT_EQ(read_bool_setting(*flag.app, "remoteControlEnabled"), true);
}

}
}
