/*
 * Pins the command table to known figures: its size, the shape of its names, run modes, owners and
 * argument keys. Some expectations stand in the code, while one test compares the table with a
 * JSON fixture in both directions, so a change to the table usually has to be made in several
 * places. Lookups go through find_command, which the last test holds to exact names.
 */
#include "app/command_table.h"

#include "core/json.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace kemra::app {
namespace {

// A set exposes duplicates, since insert reports false for a name it already holds. The length
// bounds include both ends: seven names must have exactly 8 characters, and a name of 36 must be
// the one spelled out here.
TEST(CommandTable, HoldsEveryCommandOnce)
{
    auto table = command_table();
    EXPECT_EQ(table.size(), 166u);

    std::set<std::string_view> names;
    std::size_t eight = 0;
    // Words of lower-case letters and digits joined by single underscores, the first starting with
    // a letter. regex_match needs the whole name to fit, so "mpv__seek" and "mpv_" both fail.
    const std::regex snake_case("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    for (const auto& entry : table) {
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate " << entry.name;
        EXPECT_GE(entry.name.size(), 8u) << entry.name;
        EXPECT_LE(entry.name.size(), 36u) << entry.name;
        EXPECT_TRUE(std::regex_match(std::string(entry.name), snake_case)) << entry.name;
        // The comparison adds 1 or 0, which counts the names of the shortest length, such as
        // "mpv_seek".
        eight += entry.name.size() == 8;
        if (entry.name.size() == 36) {
            EXPECT_EQ(entry.name, "jellyfin_embed_notify_playback_ended");
        }
    }
    EXPECT_EQ(eight, 7u);
}

// Whole sets are compared, so a command that becomes synchronous fails the test just as one that
// stops being so.
TEST(CommandTable, TwentyCommandsRunSynchronously)
{
    const std::set<std::string_view> expected = {
        "set_app_icon",
        "set_launch_at_startup",
        "set_minimize_to_tray",
        "popout_is_running",
        "set_pip_aspect_lock",
        "cast_get_devices",
        "cast_start_discovery",
        "cast_stop_discovery",
        "gamepad_debug_enabled",
        "get_connected_gamepads",
        "remote_ws_broadcast",
        "web_serve_status",
        "web_serve_stop",
        "jellyfin_machine_name",
        "get_opensubtitles_credentials",
        "save_opensubtitles_credentials",
        "delete_opensubtitles_credentials",
        "discord_clear",
        "discord_set_enabled",
        "discord_set_presence",
    };
    std::set<std::string_view> synchronous;
    for (const auto& entry : command_table()) {
        if (entry.mode == shell::RunMode::Sync)
            synchronous.insert(entry.name);
    }
    EXPECT_EQ(synchronous, expected);
}

// The counts add up to 166, the size checked in the first test, so a new command changes both.
// Moving a command to another owner changes two counts and leaves the sum alone.
TEST(CommandTable, CommandsPerOwner)
{
    const std::map<Subsystem, std::size_t> expected = {
        { Subsystem::Shell, 14 },
        { Subsystem::LibraryDatabase, 10 },
        { Subsystem::SourceSync, 2 },
        { Subsystem::PlaybackEngine, 32 },
        { Subsystem::EpgGuide, 7 },
        { Subsystem::OnDemand, 2 },
        { Subsystem::SidecarEngine, 14 },
        { Subsystem::StreamProbing, 6 },
        { Subsystem::DvrScheduling, 8 },
        { Subsystem::DvrRecording, 4 },
        { Subsystem::CastManager, 13 },
        { Subsystem::RemoteControl, 6 },
        { Subsystem::TvShows, 13 },
        { Subsystem::Jellyfin, 17 },
        { Subsystem::Downloads, 6 },
        { Subsystem::LocalLibrary, 5 },
        { Subsystem::ChannelLogos, 4 },
        { Subsystem::NowPlaying, 3 },
    };
    std::map<Subsystem, std::size_t> counted;
    // An owner seen for the first time starts at zero. An owner missing from the expected map
    // becomes an extra entry and fails the comparison, and an owner without commands must be left
    // out rather than listed as 0.
    for (const auto& entry : command_table())
        ++counted[entry.owner];
    EXPECT_EQ(counted, expected);
}

TEST(CommandTable, ArgumentKeysInParameterOrder)
{
    const std::regex camel_case("[a-z][A-Za-z0-9]*");
    for (const auto& entry : command_table()) {
        for (auto key : entry.keys())
            EXPECT_TRUE(std::regex_match(std::string(key), camel_case)) << entry.name << " key '" << key << "'";
    }

    using Keys = std::vector<std::string_view>;
    // Vectors are compared, so the order of the keys counts as well as their names. The samples
    // cover a long list, a single key and a command without arguments.
    EXPECT_EQ(find_command("stream_parse_epg")->keys(),
        (Keys { "sourceId", "sourceName", "epgUrl", "channelMappings", "advancedEpgMatching", "timeshiftHours",
            "clearExisting", "userAgent" }));
    EXPECT_EQ(find_command("discord_set_presence")->keys(), (Keys { "p" }));
    EXPECT_EQ(find_command("mpv_kill")->keys(), Keys {});
}

// Every entry against the table file, written from the commands' own
// descriptions: an owner, a mode or a key list that drifts is caught.
TEST(CommandTable, MatchesTheTableFile)
{
    auto file = Json::parse(kemra::testing::read_fixture("command_table.json")).at("commands");
    EXPECT_EQ(file.size(), command_table().size());
    std::set<std::string> listed;
    for (const auto& expected : file) {
        auto name = expected.at("name").get<std::string>();
        EXPECT_TRUE(listed.insert(name).second) << "listed twice: " << name;
        const CommandEntry* entry = find_command(name);
        if (!entry) {
            // Going on to the next row keeps the null entry from being dereferenced and still
            // checks the remaining rows.
            ADD_FAILURE() << name << " is not in the command table";
            continue;
        }
        // The fixture stores owners as numbers, so the numeric values of Subsystem are checked
        // too: renumbering an enumerator fails its rows.
        EXPECT_EQ(static_cast<int>(entry->owner), expected.at("owner").get<int>()) << name;
        EXPECT_EQ(entry->mode == shell::RunMode::Sync ? "sync" : "task", expected.at("mode").get<std::string>()) << name;
        auto keys = entry->keys();
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), expected.at("keys").get<std::vector<std::string>>())
            << name;
    }
    // The loop above finds rows missing from the table; this one names those missing from the
    // fixture, where the size check would give just two numbers.
    for (const auto& entry : command_table())
        EXPECT_TRUE(listed.contains(std::string(entry.name))) << entry.name << " is not in the table file";
}

// The lookups that must fail differ from a real name by case, a trailing space, one character less
// or one more; an empty name and a plugin command are tried as well.
TEST(CommandTable, LookupIsByExactName)
{
    ASSERT_NE(find_command("mpv_seek"), nullptr);
    EXPECT_EQ(find_command("mpv_seek")->owner, Subsystem::PlaybackEngine);
    EXPECT_EQ(find_command("mpv_seek")->mode, shell::RunMode::Task);
    for (const char* unknown : { "MPV_SEEK", "mpv_seek ", "mpv_see", "mpv_seekx", "", "plugin:store|get" })
        EXPECT_EQ(find_command(unknown), nullptr) << unknown;
}

}
}
