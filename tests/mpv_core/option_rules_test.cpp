/*
 * Checks the rules that decide which engine runs, which options reach the player and which
 * addresses it may open. The steps for option text are tested apart: parse_option_entry splits one
 * entry into name and value, sanitize_mpv_args drops refused entries, merge_page_args lets page
 * arguments replace earlier ones, and libmpv_options turns a list into ordered name and value
 * pairs. The refusal rules are also called directly, by name and by value. Tests that depend on
 * ALL_PROXY change the environment of the whole process and leave the variable unset.
 */
#include "mpv_core/arg_filter.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/stream_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace kemra::mpv_core {
namespace {

using ::testing::ElementsAre;

TEST(EngineRule, TheTextLibmpvInAnyCaseOrNoSettingSelectsTheInProcessEngine)
{
    struct Case {
        std::optional<Json> value;
        PlayerEngine engine;
    };
    // The text is compared whole, apart from its case: a blank on either side or an added
    // character selects Sidecar. An absent setting and a stored null differ, since std::nullopt
    // gives LibMpv and Json(nullptr) gives Sidecar.
    const Case cases[] = {
        { Json("libmpv"), PlayerEngine::LibMpv },
        { Json("LIBMPV"), PlayerEngine::LibMpv },
        { Json("LibMPV"), PlayerEngine::LibMpv },
        { Json("libmpv2"), PlayerEngine::Sidecar },
        { Json(" libmpv"), PlayerEngine::Sidecar },
        { Json("libmpv "), PlayerEngine::Sidecar },
        { Json("mpv"), PlayerEngine::Sidecar },
        { Json(""), PlayerEngine::Sidecar },
        { Json("sidecar"), PlayerEngine::Sidecar },
        { Json(1), PlayerEngine::Sidecar },
        { Json(nullptr), PlayerEngine::Sidecar },
        { std::nullopt, PlayerEngine::LibMpv },
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_for_setting(c.value), c.engine) << (c.value ? c.value->dump() : "absent");
    EXPECT_EQ(engine_name(PlayerEngine::LibMpv), "LibMpv");
    EXPECT_EQ(engine_name(PlayerEngine::Sidecar), "Sidecar");
}

TEST(OptionEntry, ParsesAsThePlayerReadsIt)
{
    struct Case {
        const char* text;
        std::optional<OptionEntry> entry;
    };
    // Blanks and dashes before the name are dropped, then the first = or blank ends the name:
    // "--a=b=c" gives a and "b=c", "cache-secs 30" gives cache-secs and 30. Blanks around the =
    // belong to neither side. A name without a value gets "yes". Comments and empty entries give
    // nullopt, so a caller must expect entries that yield no option.
    const Case cases[] = {
        { "--fullscreen", OptionEntry { "fullscreen", "yes" } },
        { "--a=b=c", OptionEntry { "a", "b=c" } },
        { "cache-secs 30", OptionEntry { "cache-secs", "30" } },
        { "   --x  =  y  ", OptionEntry { "x", "y" } },
        { "-vo=null", OptionEntry { "vo", "null" } },
        { "# --vo=null", std::nullopt },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_option_entry(c.text), c.entry) << c.text;
}

TEST(ArgFilter, KeepsDashedEntriesAndRefusesDangerousOnes)
{
    // Kept entries stay in their given order. hwdec=auto goes because it has no leading dash.
    // --vo=direct3d goes while --vo=direct3d11 stays, so that value is compared whole. Of the two
    // --af entries the one naming ladspa goes and the bass filter stays, which means the value
    // decides there, not the option name.
    auto kept = sanitize_mpv_args({ "--vo=direct3d", "--vo=gpu", "hwdec=auto", "--vo=direct3d11", "--script=/tmp/x.lua",
        "--scripts-append=/tmp/y.lua", "--script-opts=ytdl_hook-ytdl_path=/tmp/evil", "--config-dir=/tmp",
        "--include=/tmp/conf", "--input-ipc-server=/tmp/sock", "--input-conf /tmp/input.conf", "--log-file=/tmp/l",
        "--scripts", "--screenshot-format=png", "--cache=yes", "--LOG-FILE=/tmp/l", "--no-config",
        "--options/input-ipc-server=/tmp/sock", "--screenshot-template=/tmp/%n", "--af=lavfi=[ladspa=file=/tmp/x.so]",
        "--af=lavfi=[bass=g=7:f=110:w=0.6]" });
    EXPECT_THAT(kept, ElementsAre("--vo=gpu", "--vo=direct3d11", "--screenshot-format=png", "--cache=yes",
                          "--af=lavfi=[bass=g=7:f=110:w=0.6]"));
}

TEST(ArgFilter, EverySpellingOfARefusedOptionIsRefused)
{
    // Each row counts as the plain option behind it. Case, leading dashes and blanks, a no- prefix
    // and anything from = or a blank onwards make no difference, and neither do property prefixes
    // such as options/, even when nested: options/options/log-file and options/--log-file are both
    // judged as log-file.
    const char* refused[] = {
        // the options that write files, take commands or load code, as named
        "log-file", "input-ipc-server", "input-conf", "include", "o", "stream-record", "dump-stats",
        "watch-later-directory", "screenshot-directory", "screenshot-template",
        // every option beginning with "script" or "config", and aliases of refused ones
        "script", "scripts", "script-opts", "script-opts-append", "scriptsomething", "config", "config-dir",
        "lua", "lua-opts", "input-unix-socket", "record-file", "stream-dump", "ao-pcm-file", "vo-image-outdir",
        "ytdl-raw-options", "ytdl-raw-options-append",
        // the forms the player reads the same option in
        "--log-file", "-log-file", "---log-file", "LOG-FILE", "Log-File", "no-log-file", "--no-config",
        "log-file=/home/u/.bashrc", "--log-file /home/u/.bashrc", "  log-file  ", "log-file/sub",
        "options/log-file", "OPTIONS/log-file", "file-local-options/input-ipc-server", "option-info/log-file",
        "options/--log-file", "options/options/log-file", "options/no-log-file",
    };
    for (std::string_view name : refused)
        EXPECT_TRUE(is_refused_option(name)) << name;
    // The player reads a name only up to a NUL byte.
    EXPECT_TRUE(is_refused_option(std::string_view("options/log-file\0x", 18)));

    // Many of these lie close to refused names, such as screenshot-format beside
    // screenshot-directory or input-cursor beside input-conf. options/volume, no-border and a bare
    // options show that a prefix alone is no reason to refuse.
    for (const char* allowed : { "volume", "user-agent", "af", "sub-file-paths", "screenshot-format", "cache-secs",
             "input-default-bindings", "input-cursor", "loop-file", "ontop", "options/volume", "no-border", "hwdec",
             "demuxer-max-bytes", "sub-ass-override", "options" })
        EXPECT_FALSE(is_refused_option(allowed)) << allowed;
}

TEST(ArgFilter, FilterChainsNamingFiltersThatLoadCodeOrTouchFilesAreRefused)
{
    struct Case {
        const char* name;
        const char* value;
        bool refused;
    };
    // Filter names are found inside lavfi=[...], behind a lavfi- prefix and after a pad label such
    // as [aid1]. Case, backslashes and quotes do not hide them: la\dspa and lad'spa' both count as
    // ladspa. The same word as the value of volume is accepted, because that option takes no
    // filters.
    const Case cases[] = {
        // what the settings put there plays
        { "af", "lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]", false },
        { "af", "dynaudnorm=f=500:g=31:p=0.9:m=4", false },
        { "vf", "", false },
        { "volume", "ladspa", false },
        { "af", "lavfi=[ladspa=file=/tmp/x.so:plugin=p]", true },
        { "af", "ladspa=file=/tmp/x.so", true },
        { "af-add", "lavfi-ladspa=file=/tmp/x.so", true },
        { "options/af", "lavfi=[ametadata=mode=print:file=/home/u/.bashrc]", true },
        { "AF", "lavfi=[LADSPA=file=/tmp/x.so]", true },
        { "af", "lavfi=[la\\dspa=file=/tmp/x.so]", true },
        { "af", "lavfi=\"lad'spa'=file=/tmp/x.so\"", true },
        { "vf", "vapoursynth=file=/tmp/x.vpy", true },
        { "vf-append", "lavfi=[frei0r=filter_name=/tmp/x.so]", true },
        { "lavfi-complex", "[aid1]azmq,amovie=/etc/passwd[ao]", true },
        { "vf", "lavfi=[signature=filename=/tmp/out]", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_refused_setting(c.name, c.value), c.refused) << c.name << " " << c.value;
    // Refused by its name, so is_refused_setting covers the name rule as well as the filter
    // values.
    EXPECT_TRUE(is_refused_setting("log-file", "/tmp/x"));
}

TEST(ArgFilter, PageArgumentsReplaceTheSameOption)
{
    // An earlier entry goes when a page argument has the same name, whatever its value; here those
    // are --cache=yes, --volume=50 and --fs. Names must agree in full, so --cache leaves
    // --cache-secs and --volume leaves --volume-max. The page's entries follow at the end in their
    // own order, which is why --fs comes last and appears once.
    EXPECT_THAT(merge_page_args({ "--cache=yes", "--cache-secs=10", "--volume=50", "--volume-max=150", "--vo=gpu",
                                    "--fs" },
                    { "--cache=no", "--volume=20", "--fs" }),
        ElementsAre("--cache-secs=10", "--volume-max=150", "--vo=gpu", "--cache=no", "--volume=20", "--fs"));
    EXPECT_EQ(format_params_debug({ "--a", "--b=1" }), Json::array({ "--a", "--b=1" }));
}

TEST(PlayerOptions, TheListCannotChangeTheFixedOutputAndTitle)
{
    ::unsetenv("ALL_PROXY");
    auto options = libmpv_options({ "--vo=direct3d", "--title=mine", "--keep-open=no", "--script=/tmp/x.lua",
                                      "# skipped", "--a=b=c", "cache-secs 30" },
        true);
    // vo and title appear twice: the list's entry stays and the fixed one follows, so setting the
    // options in order ends with the fixed value. --vo=direct3d is still there although
    // sanitize_mpv_args would drop it, whereas --script and the # line are gone.
    std::vector<PlayerOption> expected_tail { { "vo", "direct3d" }, { "title", "mine" }, { "keep-open", "no" },
        { "a", "b=c" }, { "cache-secs", "30" }, { "force-window", "no" }, { "vo", "libmpv" },
        { "title", "KEMRA_MPV_MAIN" } };
    // This has to be an ASSERT: with fewer options, the subtraction on the next line would point
    // before the start of the vector.
    ASSERT_GE(options.size(), expected_tail.size());
    EXPECT_EQ(std::vector(options.end() - static_cast<std::ptrdiff_t>(expected_tail.size()), options.end()), expected_tail);
    EXPECT_EQ(options.front(), (PlayerOption { "audio-client-name", "kemra" }));

    // Without a video area in the main window the list decides the output.
    auto headless = libmpv_options({ "--vo=null" }, false);
    EXPECT_EQ(headless.back(), (PlayerOption { "title", "KEMRA_MPV_MAIN" }));
    // The first count proves that the list's own vo survives, the second that no other vo stands
    // beside it.
    EXPECT_EQ(std::count(headless.begin(), headless.end(), PlayerOption { "vo", "null" }), 1);
    EXPECT_EQ(std::count_if(headless.begin(), headless.end(), [](const auto& o) { return o.name == "vo"; }), 1);
}

TEST(PlayerOptions, ProxyComesFromTheEnvironment)
{
    ::setenv("ALL_PROXY", "socks5h://127.0.0.1:1080", 1);
    // The variable is set just around this call, since it would otherwise reach later tests in the
    // same process.
    auto options = libmpv_options({}, false);
    ::unsetenv("ALL_PROXY");
    EXPECT_NE(std::find(options.begin(), options.end(), PlayerOption { "http-proxy", "socks5h://127.0.0.1:1080" }),
        options.end());
    // The second call finds no proxy, so the environment is read on each call and not remembered
    // from the first.
    auto without = libmpv_options({}, false);
    EXPECT_TRUE(std::none_of(without.begin(), without.end(), [](const auto& o) { return o.name == "http-proxy"; }));
}

TEST(PropertyValue, JsonKindsMapToPlayerFormats)
{
    struct Case {
        Json value;
        PropertyValue expected;
    };
    // Integers that fit a signed 64-bit value stay integers. 18446744073709551615 is above the
    // limit of 9223372036854775807 and becomes a double, while 1.0 stays a double although it is
    // whole. Null, objects and arrays are passed as compact JSON text; a string is passed without
    // quotes.
    const Case cases[] = {
        { true, true },
        { 1, std::int64_t { 1 } },
        { -3, std::int64_t { -3 } },
        { std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() },
        { Json::parse("18446744073709551615"), 18446744073709551615.0 },
        { 1.0, 1.0 },
        { 1.5, 1.5 },
        { "text", std::string("text") },
        { nullptr, std::string("null") },
        { Json::parse(R"({"a": [1, 2]})"), std::string(R"({"a":[1,2]})") },
        { Json::array({ "x", 1 }), std::string(R"(["x",1])") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_property_value(c.value), c.expected) << c.value.dump();
}

TEST(StreamAddress, OnlyStreamSchemesAndAbsolutePathsPlay)
{
    for (const char* allowed : { "http://h/live/1.ts", "HTTPS://h/x.m3u8", "rtmp://h/app", "rtmps://h/app",
             "rtsp://cam/1", "udp://@239.0.0.1:1234", "rtp://239.0.0.1:5004", "file:///home/u/rec.ts", "/home/u/rec.ts",
             "appending:///home/u/rec.ts", "APPENDING:///rec.ts" })
        EXPECT_TRUE(check_stream_address(allowed).has_value()) << allowed;
    for (const char* refused : { "av://lavfi:sine", "ytdl://x", "memory://abc", "edl://a;b", "lavf://x", "fd://0",
             "smb://h/s", "rec.ts", "-", "", "ht tp://x", "c:relative",
             "appending://", "appending://rec.ts", "appending://file:///rec.ts", "appending://http://h/x.ts" })
        EXPECT_FALSE(check_stream_address(refused).has_value()) << refused;
    // Subtitles take fewer schemes than streams: rtsp passes the stream check above and is refused
    // here.
    EXPECT_TRUE(check_subtitle_address("https://h/Videos/1/subtitles/0/Stream.srt").has_value());
    EXPECT_TRUE(check_subtitle_address("/tmp/sub.srt").has_value());
    EXPECT_FALSE(check_subtitle_address("rtsp://h/sub").has_value());
    EXPECT_FALSE(check_subtitle_address("memory://x").has_value());

    std::string longest = "http://h/" + std::string(MAX_ADDRESS_BYTES - 9, 'a');
    EXPECT_TRUE(check_stream_address(longest).has_value());
    EXPECT_TRUE(check_subtitle_address(longest).has_value());
    // One more byte gives 65537 and fails. The appending form adds 12 bytes, 65548 in all, and
    // gets the length error although its nested address would be refused as well, so the length is
    // judged first. The 65536 in the message is written out and has to follow a change of the
    // limit.
    for (const auto& too_long : { longest + "a", "appending://" + longest })
        EXPECT_EQ(check_stream_address(too_long).error().message,
            fmt::format("address too long ({} bytes, at most 65536)", too_long.size()));
    EXPECT_FALSE(check_subtitle_address(longest + "a").has_value());
}

}
}
