#include "player_harness.h"

#include "mpv_core/commands.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/log_lines.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/mpv_handle.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace kemra::mpv_core {
namespace {

using namespace std::chrono_literals;
using testing::MediaClips;
using testing::MediaServer;
using testing::PlayerHarness;

Json in_process_settings(Json extra = Json::object())
{
    Json settings { { "playerEngine", "libmpv" }, { "mpvParams", "--vo=null\n--ao=null" } };
    settings.merge_patch(extra);
    return settings;
}

class InProcessPlayer : public ::testing::Test {
protected:
    void SetUp() override { harness.set_settings(in_process_settings()); }

    // Loads a clip and waits until it plays.
    void play(const std::string& path)
    {
        ASSERT_EQ(harness.call("mpv_load", { { "url", server.url(path) } }).value_or("failed"), Json(nullptr));
        ASSERT_TRUE(harness.wait_event("mpv-file-loaded"));
        ASSERT_TRUE(harness.wait_event("mpv-status", [](const Json& s) { return s["position"].get<double>() > 0.2; }));
    }

    Json property(const std::string& name) { return harness.call("mpv_get_property", { { "name", name } }).value_or("failed"); }

    // Waits until a property reads as expected (players apply some changes asynchronously).
    bool property_becomes(const std::string& name, const std::function<bool(const Json&)>& check)
    {
        for (int i = 0; i < 100; ++i) {
            if (check(property(name)))
                return true;
            harness.pump(50ms);
        }
        return false;
    }

    PlayerHarness harness;
    MediaServer server { MediaClips::get().folder };
};

TEST_F(InProcessPlayer, LoadCreatesThePlayerAndReportsProgress)
{
    ASSERT_EQ(harness.call("mpv_load", { { "url", server.url("/hls/index.m3u8") } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.wait_event("mpv-ready"), Json(false)) << "the quit before the start";
    EXPECT_EQ(harness.wait_event("mpv-ready"), Json(true));
    EXPECT_EQ(harness.wait_event("mpv-file-loaded"), Json(true));
    auto first = harness.wait_event("mpv-status", [](const Json& s) { return s["position"].get<double>() > 0.2; });
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["playing"], true);
    EXPECT_EQ((*first)["videoTrackId"], 1);
    EXPECT_EQ((*first)["videoFormat"], "h264");
    auto later = harness.wait_event("mpv-status", [&](const Json& s) {
        return s["position"].get<double>() > (*first)["position"].get<double>() + 0.5;
    });
    EXPECT_TRUE(later) << "time-pos advances";
    EXPECT_TRUE(harness.wait_event("timeshift-update", [](const Json& t) { return t["cachedDuration"].get<double>() > 0; }));

    // A second load reuses the player.
    auto player = current_player(harness.app());
    ASSERT_EQ(harness.call("mpv_load", { { "url", server.url("/short.ts") } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(current_player(harness.app()), player);
}

TEST_F(InProcessPlayer, EachLoadLogsTheEngineAndResetsTheAudioDelay)
{
    play("/hls/index.m3u8");
    ASSERT_EQ(harness.call("mpv_set_property", { { "name", "audio-delay" }, { "value", 0.5 } }).value_or("failed"),
        Json(nullptr));
    ASSERT_EQ(property("audio-delay"), 0.5);

    testing::CapturedLog log({ "kemra::mpv_core" });
    auto url = server.url("/short.ts");
    ASSERT_EQ(harness.call("mpv_load", { { "url", url } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("audio-delay"), 0) << "a delay set for one stream does not carry over to the next";
    EXPECT_THAT(log.text(), ::testing::HasSubstr("[MPV] mpv_load engine selected: LibMpv, url: " + url));
}

TEST_F(InProcessPlayer, AnHttpErrorIsReportedOnceWithoutAGenericError)
{
    ASSERT_EQ(harness.call("mpv_load", { { "url", server.url("/missing.m3u8") } }).value_or("failed"), Json(nullptr));
    ASSERT_TRUE(harness.wait_event("mpv-stream-ended"));
    harness.pump(300ms);
    EXPECT_THAT(harness.events("mpv-http-error"), ::testing::ElementsAre(Json("Stream Not Found (404)")));
    EXPECT_TRUE(harness.events("mpv-end-file-error").empty());
    auto end = harness.events("mpv-end-file");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["reason"], "error");

    harness.clear_events();
    ASSERT_EQ(harness.call("mpv_load", { { "url", server.url("/status/403/index.m3u8") } }).value_or("failed"),
        Json(nullptr));
    ASSERT_TRUE(harness.wait_event("mpv-stream-ended"));
    EXPECT_THAT(harness.events("mpv-http-error"),
        ::testing::ElementsAre(Json("Access Denied (403): Stream blocked by server")));
    EXPECT_TRUE(harness.events("mpv-end-file-error").empty());
}

TEST_F(InProcessPlayer, AnEndOfStreamIsReportedOnce)
{
    play("/short.ts");
    auto end = harness.wait_event("mpv-end-file");
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["reason"], "eof");
    EXPECT_FALSE(end->contains("fileError"));
    EXPECT_TRUE(harness.wait_event("mpv-stream-ended"));
    harness.pump(600ms);
    EXPECT_EQ(harness.events("mpv-end-file").size(), 1u);
}

TEST_F(InProcessPlayer, TransportCommandsTakeEffect)
{
    play("/two_audio.mkv");

    EXPECT_EQ(harness.call("mpv_pause").value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("pause"), "yes");
    EXPECT_TRUE(harness.wait_event("mpv-status", [](const Json& s) { return s["playing"] == false; }));
    EXPECT_EQ(harness.call("mpv_resume").value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("pause"), "no");
    EXPECT_EQ(harness.call("mpv_play").value_or("failed"), Json(nullptr));

    EXPECT_EQ(harness.call("mpv_seek", { { "seconds", 10.0 } }).value_or("failed"), Json(nullptr));
    EXPECT_TRUE(harness.wait_event("mpv-seek"));
    EXPECT_TRUE(harness.wait_event("mpv-status", [](const Json& s) { return s["position"].get<double>() >= 9.5; }));

    EXPECT_EQ(harness.call("mpv_set_volume", { { "volume", 42.5 } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("volume"), 42.5);
    EXPECT_EQ(harness.call("mpv_toggle_mute").value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("mute"), "yes");

    auto tracks = harness.call("mpv_get_track_list");
    ASSERT_TRUE(tracks);
    auto audio = std::count_if(tracks.value().begin(), tracks.value().end(), [](const Json& t) { return t["type"] == "audio"; });
    EXPECT_EQ(audio, 2);
    EXPECT_EQ(harness.call("mpv_set_audio", { { "id", 2 } }).value_or("failed"), Json(nullptr));
    EXPECT_TRUE(property_becomes("aid", [](const Json& v) { return v == 2; }));
    EXPECT_EQ(harness.call("mpv_cycle_audio").value_or("failed"), Json(nullptr));
    EXPECT_TRUE(property_becomes("aid", [](const Json& v) { return v != 2; }));
    EXPECT_EQ(harness.call("mpv_set_audio", { { "id", 0 } }).value_or("failed"), Json(nullptr));
    EXPECT_TRUE(property_becomes("aid", [](const Json& v) { return v == "no"; }));
    EXPECT_EQ(harness.call("mpv_set_subtitle", { { "id", 0 } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("sid"), "no");
    EXPECT_EQ(harness.call("mpv_toggle_stats").value_or("failed"), Json(nullptr)) << "its outcome is ignored";

    EXPECT_EQ(harness.call("mpv_stop").value_or("failed"), Json(nullptr));
    EXPECT_TRUE(property_becomes("idle-active", [](const Json& v) { return v == "yes"; }));
}

TEST_F(InProcessPlayer, PropertiesByJsonKind)
{
    play("/hls/index.m3u8");
    EXPECT_EQ(harness.call("mpv_set_properties", { { "properties", Json::parse(R"([["volume",50],["volume",60]])") } })
                  .value_or("failed"),
        Json(nullptr));
    EXPECT_EQ(property("volume"), 60);
    auto title_text = [&] { return current_player(harness.app())->read_text("force-media-title").value_or("failed"); };
    EXPECT_EQ(harness.call("mpv_set_property", { { "name", "force-media-title" }, { "value", nullptr } }).value_or("x"),
        Json(nullptr));
    EXPECT_EQ(title_text(), "null");
    EXPECT_EQ(property("force-media-title"), nullptr) << "a text that is JSON reads back parsed";
    EXPECT_EQ(harness.call("mpv_set_property", { { "name", "force-media-title" }, { "value", { { "a", 1 } } } })
                  .value_or("x"),
        Json(nullptr));
    EXPECT_EQ(title_text(), R"({"a":1})");
    EXPECT_EQ(harness.call("mpv_set_property", { { "name", "volume" }, { "value", 1.5 } }).value_or("x"), Json(nullptr));
    EXPECT_EQ(property("volume"), 1.5);

    auto refused = harness.call("mpv_set_property", { { "name", "volume" }, { "value", "loud" } });
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message, ::testing::MatchesRegex(R"(set_property volume error: Raw\(-[0-9]+\))"));
    // In-process the names are set in an order of their own; a name that sorts first fails first.
    auto stopped = harness.call("mpv_set_properties",
        { { "properties", Json::parse(R"([["mute",true],["af-unknown-property","x"]])") } });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(property("mute"), "no") << "pairs after the failing one are not sent";
    EXPECT_FALSE(harness.call("mpv_set_properties", { { "properties", { { "volume", 5 } } } }))
        << "an object is not a list of pairs";
    // A malformed entry refuses the whole list before any pair reaches the player.
    const std::pair<const char*, const char*> malformed[] = {
        { R"([["volume",70,"extra"]])", "invalid length 3, expected a tuple of size 2" },
        { R"([["volume"]])", "invalid length 1, expected a tuple of size 2" },
        { R"([[7,70]])", "invalid type: number, expected a string" },
        { R"([["volume",70],{"volume":80}])", "invalid type: object, expected a tuple of size 2" },
    };
    for (const auto& [properties, reason] : malformed) {
        auto answer = harness.call("mpv_set_properties", { { "properties", Json::parse(properties) } });
        ASSERT_FALSE(answer) << properties;
        EXPECT_EQ(answer.error().message,
            fmt::format("invalid args `properties` for command `mpv_set_properties`: {}", reason));
    }
    EXPECT_EQ(property("volume"), 1.5);

    EXPECT_EQ(property("no-such-property"), nullptr);
    EXPECT_EQ(property("pause"), "no");
    auto cache = harness.call("mpv_get_cache_debug");
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache.value()["cache"], "yes");
    EXPECT_TRUE(cache.value()["demuxer-cache-state"].is_object());
}

TEST_F(InProcessPlayer, ExternalSubtitlesAddAndRemove)
{
    play("/hls/index.m3u8");
    auto path = (MediaClips::get().folder / "sub.srt").string();
    auto added = harness.call("mpv_add_subtitle", { { "filePath", path }, { "title", "   " }, { "lang", "en" } });
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added.value(), path);
    auto external = [&] {
        auto tracks = harness.call("mpv_get_track_list").value_or(Json::array());
        return std::count_if(tracks.begin(), tracks.end(),
            [&](const Json& t) { return t["type"] == "sub" && t.value("external-filename", "") == path; });
    };
    EXPECT_EQ(external(), 1);
    EXPECT_EQ(harness.call("mpv_remove_subtitle", { { "filePath", path + "X" } }).value_or("x"), Json(nullptr));
    EXPECT_EQ(external(), 1) << "only an exact file name removes";
    EXPECT_EQ(harness.call("mpv_remove_subtitle", { { "filePath", path } }).value_or("x"), Json(nullptr));
    EXPECT_EQ(external(), 0);
    EXPECT_TRUE(std::filesystem::exists(path)) << "a file of the user's is never deleted";

    auto refused = harness.call("mpv_add_subtitle", { { "filePath", "memory://1\n00:00:00,000 --> 00:00:01,000\nx" } });
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message, ::testing::StartsWith("sub-add error: "));
}

TEST_F(InProcessPlayer, QuittingLeavesNoPlayerOrTaskBehind)
{
    play("/hls/index.m3u8");
    std::weak_ptr<MpvHandle> player = current_player(harness.app());
    ASSERT_FALSE(player.expired());
    harness.clear_events();
    EXPECT_EQ(harness.call("mpv_kill").value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.wait_event("mpv-ready"), Json(false));
    EXPECT_TRUE(player.expired()) << "the core is destroyed once its tasks ended";
    harness.clear_events();
    harness.pump(700ms);
    EXPECT_TRUE(harness.events("mpv-status").empty()) << "no status task runs any more";
    EXPECT_EQ(harness.call("mpv_pause").value_or("failed"), Json(nullptr));
    EXPECT_EQ(property("pause"), nullptr);
    // The next start gets a player of its own.
    play("/hls/index.m3u8");
}

TEST_F(InProcessPlayer, StartOptionsAndTheFixedOnes)
{
    harness.set_settings(in_process_settings({ { "mpvParams", "--vo=null\n--ao=null\n--title=mine\n--script=/nowhere.lua\n--volume-max=150\n--speed=1.5" } }));
    ASSERT_EQ(harness.call("init_mpv", { { "args", { "--volume=33", "no-dashes" } } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.wait_event("mpv-ready", [](const Json& r) { return r == true; }), Json(true));
    EXPECT_EQ(property("volume"), 33);
    EXPECT_EQ(property("volume-max"), 150) << "the page's --volume replaces only --volume";
    EXPECT_EQ(property("speed"), 1.5);
    EXPECT_EQ(property("title"), "KEMRA_MPV_MAIN");
    EXPECT_EQ(property("keep-open"), "yes");
    EXPECT_EQ(property("scripts"), "") << "script options never reach the player";
    EXPECT_EQ(harness.call("mpv_set_verbose_logging", { { "enabled", true } }).value_or("failed"), Json(nullptr));
}

TEST_F(InProcessPlayer, PropertiesThatWriteFilesOrTakeCommandsNeverReachThePlayer)
{
    ASSERT_EQ(harness.call("init_mpv", { { "args", Json::array() } }).value_or("failed"), Json(nullptr));
    ASSERT_EQ(harness.wait_event("mpv-ready", [](const Json& r) { return r == true; }), Json(true));
    auto folder = harness.paths().data;
    auto precious = folder / "precious.txt";
    testing::write_text(precious, "the user's own file\n");
    auto socket = folder / "ipc-socket";
    auto filters = property("af");
    const std::pair<std::string, Json> refused[] = {
        { "log-file", precious.string() },
        { "--log-file", precious.string() },
        { "LOG-FILE", precious.string() },
        { "options/log-file", precious.string() },
        { "file-local-options/log-file", precious.string() },
        { "input-ipc-server", socket.string() },
        { "options/input-ipc-server", socket.string() },
        { "script-opts", "ytdl_hook-ytdl_path=/bin/sh" },
        { "screenshot-directory", folder.string() },
        { "af", fmt::format("lavfi=[ametadata=mode=print:file={}]", precious.string()) },
    };
    for (const auto& [name, value] : refused) {
        auto answer = harness.call("mpv_set_property", { { "name", name }, { "value", value } });
        ASSERT_FALSE(answer) << name;
        EXPECT_THAT(answer.error().message,
            ::testing::StartsWith("Refused MPV argument that loads code or configuration from elsewhere: --"))
            << name;
    }
    EXPECT_EQ(harness.call("mpv_set_property", { { "name", "options/LOG-FILE" }, { "value", precious.string() } })
                  .error()
                  .message,
        "Refused MPV argument that loads code or configuration from elsewhere: --log-file");

    // One refused pair refuses the whole list, the pairs before it included.
    auto listed = harness.call("mpv_set_properties",
        { { "properties", Json::array({ Json::array({ "volume", 41 }), Json::array({ "log-file", precious.string() }) }) } });
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, "Refused MPV argument that loads code or configuration from elsewhere: --log-file");
    EXPECT_NE(property("volume"), 41);

    EXPECT_EQ(testing::read_text(precious), "the user's own file\n");
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(property("log-file"), "");
    EXPECT_EQ(property("input-ipc-server"), "");
    EXPECT_EQ(property("af"), filters);
    // What the page does set still goes through.
    EXPECT_EQ(harness.call("mpv_set_property", { { "name", "af" }, { "value", "lavfi=[alimiter=limit=0.97]" } })
                  .value_or("failed"),
        Json(nullptr));
}

TEST_F(InProcessPlayer, UnsafeAddressesAreNeverLoaded)
{
    for (const char* url : { "av://lavfi:sine", "ytdl://anything", "relative.ts" }) {
        auto refused = harness.call("mpv_load", { { "url", url } });
        ASSERT_FALSE(refused) << url;
        EXPECT_THAT(refused.error().message, ::testing::StartsWith("loadfile error: "));
    }
    EXPECT_EQ(current_player(harness.app()), nullptr) << "nothing was started for them";
}

TEST(PlayerCommands, TheFamilyIsComplete)
{
    std::set<std::string> names;
    for (const auto& binding : commands())
        EXPECT_TRUE(names.insert(binding.name).second) << binding.name;
    EXPECT_EQ(names,
        (std::set<std::string> { "init_mpv", "mpv_play", "mpv_pause", "mpv_resume", "mpv_stop", "mpv_set_volume",
            "mpv_seek", "mpv_cycle_audio", "mpv_cycle_sub", "mpv_toggle_mute", "mpv_toggle_stats", "mpv_get_track_list",
            "mpv_set_audio", "mpv_set_subtitle", "mpv_load", "mpv_toggle_fullscreen", "mpv_set_property",
            "mpv_set_properties", "mpv_get_property", "mpv_sync_window", "mpv_set_geometry", "mpv_kill",
            "mpv_get_cache_debug", "mpv_get_params_debug", "mpv_add_subtitle", "mpv_remove_subtitle", "mpv_get_log",
            "mpv_set_verbose_logging" }));
}

TEST(PlayerCommands, InProcessEngineWithoutAPlayerAnswersNull)
{
    PlayerHarness harness;
    EXPECT_EQ(harness.call("mpv_get_property", { { "name", "pause" } }).value_or("failed"), Json(nullptr))
        << "with no setting stored the in-process engine answers";
    harness.set_settings(in_process_settings());
    for (const char* command : { "mpv_pause", "mpv_resume", "mpv_play", "mpv_stop", "mpv_toggle_mute", "mpv_toggle_stats",
             "mpv_cycle_audio" })
        EXPECT_EQ(harness.call(command).value_or("failed"), Json(nullptr)) << command;
    EXPECT_EQ(harness.call("mpv_seek", { { "seconds", 3 } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.call("mpv_set_audio", { { "id", 2 } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.call("mpv_get_track_list").value_or("failed"), Json::array());
    EXPECT_EQ(harness.call("mpv_get_property", { { "name", "pause" } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.call("mpv_set_verbose_logging", { { "enabled", true } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.call("mpv_add_subtitle", { { "filePath", "/tmp/x.srt" } }).value_or("failed"), "/tmp/x.srt");
    EXPECT_EQ(harness.call("mpv_remove_subtitle", { { "filePath", "/tmp/x.srt" } }).value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.call("mpv_get_cache_debug").value_or("failed"),
        Json::parse(R"({"cache":null,"demuxer-cache-state":null,"demuxer-max-back-bytes":null,"demuxer-max-bytes":null})"));
    EXPECT_EQ(harness.call("mpv_get_log").value_or("failed"),
        Json::parse(R"j({"log":"","path":"libmpv (in-process)","filtered":true})j"));
    EXPECT_EQ(harness.call("mpv_set_geometry", { { "x", 0 }, { "y", 0 }, { "width", 0 }, { "height", 0 } }).error().message,
        "Main window not found");
    EXPECT_EQ(harness.call("mpv_sync_window").error().message, "Main window not found");
    EXPECT_EQ(harness.call("mpv_kill").value_or("failed"), Json(nullptr));
    EXPECT_EQ(harness.wait_event("mpv-ready"), Json(false)) << "sent even with no player";
}

TEST(PlayerCommands, SidecarEngineIsNotConnected)
{
    PlayerHarness harness;
    harness.set_settings({ { "playerEngine", "sidecar" } });
    for (const char* command : { "mpv_pause", "mpv_play", "mpv_stop", "mpv_toggle_stats", "mpv_get_track_list" })
        EXPECT_EQ(harness.call(command).error().message, "IPC not connected") << command;
    EXPECT_EQ(harness.call("mpv_load", { { "url", "http://127.0.0.1:1/x.ts" } }).error().message, "IPC not connected");
    // Starting one needs the main window that mpv draws into.
    EXPECT_EQ(harness.call("init_mpv", { { "args", Json::array() } }).error().message, "Main window not found");
    EXPECT_EQ(harness.call("mpv_get_property", { { "name", "pause" } }).error().message, "IPC not connected");
    EXPECT_EQ(harness.call("mpv_set_verbose_logging", { { "enabled", false } }).error().message, "IPC not connected");
    EXPECT_EQ(harness.call("mpv_get_cache_debug").value_or("failed"),
        Json::parse(R"({"cache":null,"demuxer-cache-state":null,"demuxer-max-back-bytes":null,"demuxer-max-bytes":null})"));
    EXPECT_EQ(harness.call("mpv_kill").value_or("failed"), Json(nullptr));
    EXPECT_EQ(current_player(harness.app()), nullptr) << "the sidecar load never starts the in-process player";
}

TEST(PlayerCommands, RefusedPropertiesAreRefusedBeforeEitherEngineIsAsked)
{
    // Neither engine has a player: the sidecar would answer "IPC not connected"
    // and the in-process engine null, had the filter let the name through.
    for (const char* engine : { "sidecar", "libmpv" }) {
        PlayerHarness harness;
        harness.set_settings({ { "playerEngine", engine } });
        EXPECT_EQ(harness.call("mpv_set_property", { { "name", "input-ipc-server" }, { "value", "/tmp/s" } }).error().message,
            "Refused MPV argument that loads code or configuration from elsewhere: --input-ipc-server")
            << engine;
        EXPECT_EQ(harness.call("mpv_set_properties", { { "properties", Json::parse(R"([["mute",true],["no-config",true]])") } })
                      .error()
                      .message,
            "Refused MPV argument that loads code or configuration from elsewhere: --no-config")
            << engine;
    }
}

TEST(PlayerCommands, LoadLogsTheEngineWithTheAddressMasked)
{
    PlayerHarness harness;
    harness.set_settings({ { "playerEngine", "sidecar" } });
    testing::CapturedLog log({ "kemra::mpv_core" });
    const std::pair<const char*, const char*> urls[] = {
        { "http://127.0.0.1:1/alice/p%40ss-Q7/77.ts", "http://127.0.0.1:1/***/***/77.ts" },
        { "http://alice:p%40ss-Q7@127.0.0.1:1/live/alice/p%40ss-Q7/77.m3u8", "http://***@127.0.0.1:1/live/***/***/77.m3u8" },
        { "http://127.0.0.1:1/get.php?username=alice&password=p%40ss-Q7", "http://127.0.0.1:1/get.php?username=***&password=***" },
    };
    for (const auto& [url, shown] : urls) {
        EXPECT_EQ(harness.call("mpv_load", { { "url", url } }).error().message, "IPC not connected");
        EXPECT_THAT(log.text(), ::testing::HasSubstr(fmt::format("[MPV] mpv_load engine selected: Sidecar, url: {}\n", shown)));
    }
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr("p%40ss-Q7")));
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr("alice")));
}

TEST(PlayerCommands, SidecarLogFileIsFiltered)
{
    PlayerHarness harness;
    harness.set_settings({ { "playerEngine", "sidecar" } });
    std::filesystem::create_directories(harness.paths().logs);
    testing::write_text(harness.paths().logs / "mpv.log", "[sub] loaded\r\n[vo] frame\n[cplayer] Track switched\n");
    auto log = harness.call("mpv_get_log", { { "tail", 600 } });
    ASSERT_TRUE(log);
    EXPECT_EQ(log.value()["log"], "[sub] loaded\n[cplayer] Track switched");
    EXPECT_EQ(log.value()["path"], (harness.paths().logs / "mpv.log").string());
    EXPECT_EQ(log.value()["filtered"], true);
}

TEST(PlayerCommands, ArgumentsAreCheckedBeforeAnythingRuns)
{
    PlayerHarness harness;
    harness.set_settings(in_process_settings());
    EXPECT_THAT(harness.call("mpv_seek", { { "seconds", "ten" } }).error().message, ::testing::StartsWith("invalid args `seconds`"));
    EXPECT_THAT(harness.call("mpv_set_audio", { { "id", 1.5 } }).error().message, ::testing::StartsWith("invalid args `id`"));
    EXPECT_THAT(harness.call("mpv_load").error().message, ::testing::HasSubstr("missing required key url"));
    EXPECT_THAT(harness.call("mpv_set_geometry", { { "x", 0 }, { "y", 0 }, { "width", -1 }, { "height", 0 } }).error().message,
        ::testing::StartsWith("invalid args `width`"));
}

TEST(PlayerCommands, ParamsDebugShowsTheFilter)
{
    PlayerHarness harness;
    harness.set_settings({ { "mpvParams", "--vo=direct3d\nhwdec=no\n--input-ipc-server=/tmp/s" } });
    auto report = harness.call("mpv_get_params_debug");
    ASSERT_TRUE(report);
    EXPECT_EQ(report.value()["raw_loaded"], Json::parse(R"(["--vo=direct3d","hwdec=no","--input-ipc-server=/tmp/s","--cache=yes"])"));
    EXPECT_EQ(report.value()["sanitized"], Json::parse(R"(["--cache=yes"])"));
    EXPECT_EQ(report.value()["dropped_count"], 3);
}

}
}
