/*
 * Checks which command line options the player gets for given stored settings, and in which order.
 * Most tests go through build, which hands build_launch_args a lookup over two in-memory JSON
 * objects, so no settings file takes part; the last two tests write a real file and call
 * build_mpv_launch_args instead. Whole lists are compared where order or extra entries matter,
 * while contains and any_starting look for single options in a longer list. The tables run their
 * cases in one test and print the case name or its settings on failure.
 */
#include "mpv_core/launch_args.h"

#include "shell/app_handle.h"
#include "shell/store.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kemra::mpv_core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Args = std::vector<std::string>;

// The settings object as the page writes it by default.
Json page_defaults()
{
    // Several of these values add nothing to the list: balanced quality, tone mapping off, a delay
    // of 0, the default audio language, device auto and a volume ceiling of 100 have no entry in
    // what PageDefaultsGiveTheReferenceList expects.
    return Json::parse(R"({
        "mpvHwdecEnabled": true, "mpvParams": "", "timeshiftEnabled": true, "timeshiftCacheBytes": 268435456,
        "mpvQuality": "balanced", "hdrTonemapToSdr": false,
        "subtitleSettings": {
            "defaultAudioLanguage": "default", "defaultLanguage": "en", "defaultSize": 35,
            "subColor": "#FFFFFF", "subOutlineColor": "#000000", "subVerticalOffset": 90,
            "subAssOverride": "yes", "subAlign": "center", "subDelay": 0,
            "subBackgroundEnabled": false, "subBackgroundColor": "#000000", "subBackgroundOpacity": 80,
            "audioDownmixStereo": false, "audioMaxVolume": 100, "audioDevice": "auto",
            "audioNormalize": false, "audioProfile": "off"
        }
    })");
}

// Settings inside the settings object, then legacy keys at the store's top level.
Args build(const Json& settings, const Json& top_level = Json::object())
{
    return build_launch_args([&](std::string_view key) -> std::optional<Json> {
        // The settings object wins over the top level. A key stored as null still counts as
        // present and comes back as a JSON null; nullopt is returned just when neither object has
        // the key.
        if (auto it = settings.find(key); it != settings.end())
            return *it;
        if (auto it = top_level.find(key); it != top_level.end())
            return *it;
        return std::nullopt;
    });
}

Json subtitles(const Json& patch)
{
    // Keys that a case leaves out are absent here, not set to the page's defaults.
    return Json { { "subtitleSettings", patch } };
}

bool contains(const Args& args, std::string_view entry)
{
    return std::find(args.begin(), args.end(), entry) != args.end();
}

// Serves mainly to prove absence: "--demuxer" covers the back-bytes and the forward limit in one
// check. A prefix also catches longer names, so "--volume" would match --volume-max as well.
bool any_starting(const Args& args, std::string_view prefix)
{
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(prefix); });
}

TEST(LaunchArgs, PageDefaultsGiveTheReferenceList)
{
    // ElementsAre fixes the order as well as the content. The cache size appears twice because it
    // goes to both demuxer limits, and the stored override "yes" comes out as strip.
    EXPECT_THAT(build(page_defaults()),
        ElementsAre("--vo=gpu", "--hwdec=auto", "--cache=yes", "--demuxer-max-back-bytes=268435456",
            "--demuxer-max-bytes=268435456", "--slang=en", "--sub-font-size=35", "--sub-scale=1.00",
            "--sub-color=#FFFFFF", "--sub-border-color=#000000", "--sub-pos=90", "--sub-ass-override=strip",
            "--sub-ass-scale-with-window=yes", "--sub-clear-on-seek=yes", "--sub-align-x=center",
            "--sub-justify=center"));
}

// With nothing stored, hardware decoding counts as on. Turning it off changes --hwdec=auto to
// --hwdec=no and also removes --vo=gpu.
TEST(LaunchArgs, NothingStoredGivesOutputDecodingAndCache)
{
    EXPECT_THAT(build(Json::object()), ElementsAre("--vo=gpu", "--hwdec=auto", "--cache=yes"));
    // A legacy top-level key is read when the settings object lacks it.
    EXPECT_THAT(build(Json::object(), { { "mpvHwdecEnabled", false } }), ElementsAre("--hwdec=no", "--cache=yes"));
}

// The lists show a fixed order: output, decoding, user lines, then --cache=yes at the end. A
// generated entry is left out when the user lines already set that option, since the user's own
// line stays in the list and the option would otherwise appear twice.
TEST(LaunchArgs, UserParametersAndDecodingOrder)
{
    struct Case {
        const char* name;
        Json settings;
        Args expected;
    };
    // Name matching differs by option. For hwdec the whole name must agree, ending at = or a
    // blank, so --hwdec-codecs=all leaves --hwdec=auto in place. For the cache a shared start is
    // enough, so --cache-secs=30 removes --cache=yes. In the first case the blanks around
    // --cache=no, the empty line and the # line vanish, and the two remaining user lines replace
    // the generated cache and hwdec entries, which leaves three.
    const Case cases[] = {
        { "user lines are trimmed, comments and blanks dropped; their cache and hwdec win",
            { { "mpvParams", "  --cache=no  \n\n# comment\n--hwdec=d3d11va" } },
            { "--vo=gpu", "--cache=no", "--hwdec=d3d11va" } },
        { "hardwareAcceleration decides whenever present",
            { { "hardwareAcceleration", false }, { "mpvHwdecEnabled", true } }, { "--hwdec=no", "--cache=yes" } },
        { "a user vo is never doubled", { { "mpvParams", "--vo=direct3d" } },
            { "--hwdec=auto", "--vo=direct3d", "--cache=yes" } },
        { "an option named with a blank counts", { { "mpvParams", "--hwdec vaapi" } },
            { "--vo=gpu", "--hwdec vaapi", "--cache=yes" } },
        { "a longer name with the same start does not count", { { "mpvParams", "--hwdec-codecs=all" } },
            { "--vo=gpu", "--hwdec=auto", "--hwdec-codecs=all", "--cache=yes" } },
        { "any cache option suppresses --cache=yes", { { "mpvParams", "--cache-secs=30" } },
            { "--vo=gpu", "--hwdec=auto", "--cache-secs=30" } },
        { "performance profile options come first",
            { { "mpvQuality", "performance" }, { "hardwareAcceleration", false } },
            { "--hwdec=no", "--scale=bilinear", "--cscale=bilinear", "--dscale=bilinear", "--dither=no",
                "--deband=no", "--vd-lavc-fast=yes", "--interpolation=no", "--hdr-compute-peak=no", "--cache=yes" } },
        { "profile names are exact", { { "mpvQuality", "Quality" } }, { "--vo=gpu", "--hwdec=auto", "--cache=yes" } },
        { "a non-text mpvParams adds nothing", { { "mpvParams", 5 } }, { "--vo=gpu", "--hwdec=auto", "--cache=yes" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.settings), c.expected) << c.name;
}

TEST(LaunchArgs, TimeshiftCacheBytes)
{
    auto on = [](Json bytes) { return build({ { "timeshiftEnabled", true }, { "timeshiftCacheBytes", bytes } }); };
    // An integer size is used as given. 5.5 and "big" are not integers, and both fall back to
    // 1073741824, which is 1024 * 1024 * 1024 bytes.
    EXPECT_TRUE(contains(on(5000), "--demuxer-max-bytes=5000"));
    EXPECT_TRUE(contains(on(5.5), "--demuxer-max-back-bytes=1073741824"));
    EXPECT_TRUE(contains(on("big"), "--demuxer-max-bytes=1073741824"));
    // A stored size has no effect while timeshift is off, and the general --cache=yes does not
    // depend on the switch.
    auto off = build({ { "timeshiftEnabled", false }, { "timeshiftCacheBytes", 5000 } });
    EXPECT_TRUE(contains(off, "--cache=yes"));
    EXPECT_FALSE(any_starting(off, "--demuxer"));
    // The switch must be a JSON boolean; the text "true" does not turn timeshift on.
    EXPECT_FALSE(any_starting(build({ { "timeshiftEnabled", "true" } }), "--demuxer"));
}

TEST(LaunchArgs, SubtitleForms)
{
    // Entries in present must occur in full, while entries in absent are prefixes that no option
    // may start with. The rest of the list stays unchecked, so a case names just the options it is
    // about. The audio keys live in the same object, which is why downmix, device and filters are
    // tested here too.
    struct Case {
        const char* name;
        Json subtitle_settings;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The scale is size / 35 with two decimals, held between 0.20 and 3.00: 140 / 35 = 4 is cut to
    // 3.00, 1 / 35 is about 0.03 and rises to 0.20, and 55 / 35 gives 1.57. Opacity becomes the
    // alpha byte in front of the colour: 50 % of 255 is 127.5, rounded to 128, hex 80, and the
    // default CC is 204, which is 80 %. Size 35.0 adds no entry because a JSON float is not
    // accepted even when its value is whole.
    const Case cases[] = {
        { "scale override divides by 35 and clamps", { { "defaultSize", 140 }, { "subAssOverride", "scale" } },
            { "--sub-font-size=140", "--sub-scale=3.00", "--sub-ass-override=scale" }, {} },
        { "scale below the range", { { "defaultSize", 1 }, { "subAssOverride", "scale" } }, { "--sub-scale=0.20" }, {} },
        { "scale in range", { { "defaultSize", 55 }, { "subAssOverride", "scale" } }, { "--sub-scale=1.57" }, {} },
        { "size 0 gives neither size nor scale", { { "defaultSize", 0 } }, {}, { "--sub-font-size", "--sub-scale" } },
        { "a fractional size is not an unsigned integer", { { "defaultSize", 35.0 } }, {}, { "--sub-font-size" } },
        { "no override keeps the window scaling off", { { "subAssOverride", "no" } },
            { "--sub-ass-override=no", "--sub-clear-on-seek=yes" }, { "--sub-ass-scale-with-window" } },
        { "an unknown override strips", { { "subAssOverride", 3 } },
            { "--sub-ass-override=strip", "--sub-ass-scale-with-window=yes" }, {} },
        { "background at 50 % rounds half away and keeps the colour's case",
            { { "subBackgroundEnabled", true }, { "subBackgroundColor", "##00ff00" }, { "subBackgroundOpacity", 50 } },
            { "--sub-back-color=#8000ff00" }, {} },
        { "default opacity", { { "subBackgroundEnabled", true }, { "subBackgroundColor", "#000000" } },
            { "--sub-back-color=#CC000000" }, {} },
        { "opacity above 100 clamps",
            { { "subBackgroundEnabled", true }, { "subBackgroundColor", "#123456" }, { "subBackgroundOpacity", 101 } },
            { "--sub-back-color=#FF123456" }, {} },
        { "a short colour gives no background",
            { { "subBackgroundEnabled", true }, { "subBackgroundColor", "#fff" } }, {}, { "--sub-back-color" } },
        { "delay in plain decimal", { { "subDelay", -1.0 } }, { "--sub-delay=-1" }, {} },
        { "fractional delay", { { "subDelay", 0.5 } }, { "--sub-delay=0.5" }, {} },
        { "tiny delay never uses an exponent", { { "subDelay", 0.00001 } }, { "--sub-delay=0.00001" }, {} },
        { "languages default and auto are skipped", { { "defaultLanguage", "auto" }, { "defaultAudioLanguage", "de" } },
            { "--alang=de" }, { "--slang" } },
        { "stereo, volume ceiling and device",
            { { "audioDownmixStereo", true }, { "audioMaxVolume", 150 }, { "audioDevice", "pulse/sink" } },
            { "--audio-channels=stereo", "--volume-max=150", "--audio-device=pulse/sink" }, {} },
        { "a ceiling of 100 adds nothing", { { "audioMaxVolume", 100 } }, {}, { "--volume-max" } },
        { "normaliser with voice profile and the limiter last",
            { { "audioNormalize", true }, { "audioProfile", "voice" } },
            { "--af=dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5],"
              "lavfi=[alimiter=limit=0.97]" },
            {} },
        { "bass without normaliser", { { "audioProfile", "bass" } },
            { "--af=lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]" }, {} },
        { "profile off and no normaliser give no filter", { { "audioProfile", "off" } }, {}, { "--af" } },
    };
    for (const auto& c : cases) {
        auto args = build(subtitles(c.subtitle_settings));
        for (const auto& entry : c.present)
            EXPECT_TRUE(contains(args, entry)) << c.name << ": missing " << entry;
        for (const auto& prefix : c.absent)
            EXPECT_FALSE(any_starting(args, prefix)) << c.name << ": unexpected " << prefix;
    }
    // --sub-clear-on-seek is written even for the override "no", so its absence is a good sign
    // that the whole subtitle section was left out.
    EXPECT_FALSE(any_starting(build(Json::object()), "--sub-clear-on-seek")) << "no subtitle object, no entries";
}

TEST(LaunchArgs, HdrAndStartVolume)
{
    auto hdr = build({ { "hdrTonemapToSdr", true } });
    EXPECT_TRUE(contains(hdr, "--tone-mapping=spline"));
    EXPECT_TRUE(contains(hdr, "--target-colorspace-hint=yes"));
    // With the user's own --tone-mapping line in the list, no --target-trc may appear, even though
    // the HDR setting is on.
    EXPECT_FALSE(any_starting(build({ { "hdrTonemapToSdr", true }, { "mpvParams", "--tone-mapping=bt.2446a" } }),
        "--target-trc"));

    struct Case {
        Json settings;
        std::optional<std::string> volume;
    };
    // A saved volume is cut to a whole number, not rounded: 42.9 gives 42. Both ends of 0 to 100
    // are accepted. Values outside, such as 150 or -1, are dropped instead of being clamped as the
    // subtitle opacity is, and the text "50" is not converted.
    const Case cases[] = {
        { { { "savedVolume", 42.9 } }, "--volume=42" },
        { { { "savedVolume", 100 } }, "--volume=100" },
        { { { "savedVolume", 0 } }, "--volume=0" },
        { { { "savedVolume", 150 } }, std::nullopt },
        { { { "savedVolume", -1 } }, std::nullopt },
        { { { "savedVolume", "50" } }, std::nullopt },
        { { { "savedVolume", 50 }, { "mpvParams", "--volume=30" } }, std::nullopt },
    };
    for (const auto& c : cases) {
        auto args = build(c.settings);
        // The = in the prefix keeps --volume-max out of the count.
        auto found = std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--volume="); });
        // Without an expected entry the count must be 0, except in the case with user parameters,
        // where the one match is the user's own --volume=30. A count of 2 would mean that the
        // saved 50 was added beside it.
        if (c.volume)
            EXPECT_TRUE(contains(args, *c.volume)) << c.settings.dump();
        else
            EXPECT_EQ(found, c.settings.contains("mpvParams") ? 1 : 0) << c.settings.dump();
    }
}

// A file that cannot be parsed gives no options at all, not even the three that an empty settings
// object produces.
TEST(LaunchArgs, UnreadableStoreGivesAnEmptyList)
{
    testing::TempDir dir;
    auto paths = platform::AppPaths::from_environment();
    paths.data = dir.path();
    testing::write_text(dir / ".settings.dat", "{ not json");
    kemra::testing::FakeMainThread main_thread;
    // Declared last, so the handle is destroyed before the main thread and the folder it was
    // given.
    shell::AppHandle app(paths, main_thread, 1);
    EXPECT_THAT(build_mpv_launch_args(app), IsEmpty());
}

TEST(LaunchArgs, StoreReadsNestedFirstThenTopLevel)
{
    testing::TempDir dir;
    auto paths = platform::AppPaths::from_environment();
    paths.data = dir.path();
    // mpvHwdecEnabled is stored twice with opposite values; the nested true wins, which shows as
    // --vo=gpu and --hwdec=auto. savedVolume exists at the top level alone and still arrives as
    // --volume=30, so the fallback works key by key and not for the object as a whole.
    testing::write_text(dir / ".settings.dat",
        R"({"settings": {"mpvHwdecEnabled": true}, "mpvHwdecEnabled": false, "savedVolume": 30})");
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);
    EXPECT_THAT(build_mpv_launch_args(app), ElementsAre("--vo=gpu", "--hwdec=auto", "--cache=yes", "--volume=30"));
}

}
}
