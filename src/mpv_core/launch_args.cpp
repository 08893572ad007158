/*
 * Builds the player's option list by passing one vector through a row of helpers that add their
 * entries to it. The quality profile and the user's own parameters go in first, because some later
 * helpers search the vector and hold back a default that is already named there. Values are read
 * through small typed readers that turn a missing or wrongly typed setting into empty, so such a
 * setting falls back to a default or adds no option. The lookup hides where a setting lies: in the
 * nested settings object or at the store's top level.
 */
#include "mpv_core/launch_args.h"

#include "core/ascii.h"
#include "core/log.h"
#include "mpv_core/decimal_text.h"
#include "mpv_core/logger.h"
#include "mpv_core/quality_profile.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kemra::mpv_core {

namespace {

// One GiB (1024 * 1024 * 1024), used when timeshift is on but its size is absent or not an
// unsigned integer.
constexpr std::uint64_t DEFAULT_TIMESHIFT_CACHE_BYTES = 1'073'741'824;
constexpr std::string_view NORMALIZER = "dynaudnorm=f=500:g=31:p=0.9:m=4";
// Ends each filter chain that add_audio builds, after the filters that can raise the level.
constexpr std::string_view LIMITER = "lavfi=[alimiter=limit=0.97]";
// Added as one block by add_hdr_to_sdr, so these entries are used together or not at all.
constexpr std::string_view HDR_TO_SDR[] = { "--tone-mapping=spline", "--gamut-mapping-mode=perceptual",
    "--hdr-compute-peak=yes", "--hdr-contrast-recovery=0.30", "--hdr-peak-percentile=99.995", "--dither-depth=auto",
    "--target-trc=bt.1886", "--target-prim=bt.709", "--target-colorspace-hint=yes" };

// Value kinds: an unsigned integer is a JSON number without fraction or sign.
std::optional<std::uint64_t> as_unsigned(const std::optional<Json>& value)
{
    if (!value)
        return std::nullopt;
    // Tested first: is_number_integer is also true for unsigned values, and one above the signed
    // 64-bit maximum would turn negative in the signed read below.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    // A number built from a signed type can hold 5 without being of the unsigned kind. -5 and 5.0
    // both end as empty.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::string> as_text(const std::optional<Json>& value)
{
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

// No conversion takes place: 1 or "true" gives empty, which callers can tell apart from a stored
// false.
std::optional<bool> as_flag(const std::optional<Json>& value)
{
    if (value && value->is_boolean())
        return value->get<bool>();
    return std::nullopt;
}

bool is_true(const std::optional<Json>& value)
{
    return as_flag(value).value_or(false);
}

std::optional<Json> member(const Json& object, std::string_view key)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return *it;
}

// The result is a view into entry and valid as long as that text. "--hwdec=no" gives "hwdec=no",
// and a text of dashes alone gives an empty view.
std::string_view without_dashes(std::string_view entry)
{
    auto first = entry.find_first_not_of('-');
    return first == std::string_view::npos ? std::string_view {} : entry.substr(first);
}

// The list names option X: after its leading "-", the entry is X, or begins
// with X followed by "=" or a blank.
bool names_option(const std::vector<std::string>& list, std::string_view option)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        auto rest = without_dashes(entry);
        if (!rest.starts_with(option))
            return false;
        // The index is in range, since the text is known to be longer once the sizes differ.
        // Checking the character after the name keeps "volume=50" from counting as "vo".
        return rest.size() == option.size() || rest[option.size()] == '=' || rest[option.size()] == ' ';
    });
}

// Looser than names_option, as the name need not end after the prefix: "cache" also matches
// "--cache-secs=10".
bool any_begins_with(const std::vector<std::string>& list, std::string_view prefix)
{
    return std::any_of(list.begin(), list.end(),
        [&](const std::string& entry) { return without_dashes(entry).starts_with(prefix); });
}

// An absent or non-text value reads as "yes", and "yes", like any other unlisted text, ends as
// "strip". The returned views point at literals, so they outlive the local text.
std::string_view ass_override_mode(const std::optional<Json>& value)
{
    auto text = as_text(value).value_or("yes");
    if (text == "no")
        return "no";
    if (text == "scale")
        return "scale";
    if (text == "force")
        return "force";
    return "strip";
}

// An absent or non-text setting selects "balanced". The dashes are added here to give the
// profile's entries the same form as the rest of the list.
void add_quality_profile(std::vector<std::string>& list, const SettingLookup& lookup)
{
    auto name = as_text(lookup(QUALITY_SETTING)).value_or("balanced");
    for (auto entry : quality_profile(name).launch_options) {
        logger()->debug("[MPV] Quality profile '{}': injecting --{}", name, entry);
        list.push_back(fmt::format("--{}", entry));
    }
}

// The setting is one text with a parameter on each line. Blank lines and lines that start with "#"
// after trimming are dropped, so the two lines "# audio" and "  --mute=yes " add just
// "--mute=yes".
void add_user_parameters(std::vector<std::string>& list, const SettingLookup& lookup)
{
    auto params = lookup("mpvParams");
    if (!params) {
        logger()->debug("[MPV] No mpvParams found in store");
        return;
    }
    if (!params->is_string())
        return;
    std::vector<std::string> kept;
    // A view into params, which has to stay alive for the whole loop; the kept lines are copies.
    std::string_view text = params->get_ref<const std::string&>();
    while (true) {
        auto newline = text.find('\n');
        auto line = trim_ascii_space(text.substr(0, newline));
        if (!line.empty() && line.front() != '#')
            kept.emplace_back(line);
        // Tested after the line was handled, so a last line without a newline still counts. Going
        // on with npos would wrap npos + 1 to 0, remove nothing and loop forever.
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    logger()->debug("[MPV] Loaded {} custom parameters from settings", kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        logger()->debug("[MPV]   Custom arg[{}]: {}", i, kept[i]);
    list.insert(list.end(), kept.begin(), kept.end());
}

// Inserts at the front, so both defaults come before the profile's and the user's entries. When
// neither option is named and decoding is not off, the list begins "--vo=gpu", "--hwdec=auto".
void add_decoding_and_output(std::vector<std::string>& list, const SettingLookup& lookup)
{
    auto acceleration = lookup("hardwareAcceleration");
    // mpvHwdecEnabled counts only when hardwareAcceleration is absent. A hardwareAcceleration that
    // is not a boolean still shuts it out and leaves decoding empty, which leads to "auto".
    auto decoding = acceleration ? as_flag(acceleration) : as_flag(lookup("mpvHwdecEnabled"));
    bool off = decoding.has_value() && !*decoding;
    if (!names_option(list, "hwdec")) {
        if (off) {
            logger()->debug("[MPV] Auto-injecting --hwdec=no (disabled in Playback settings)");
            list.insert(list.begin(), "--hwdec=no");
        } else {
            logger()->debug("[MPV] Auto-injecting default --hwdec=auto");
            list.insert(list.begin(), "--hwdec=auto");
        }
    }
    // With decoding switched off no output is chosen here, and the list stays without a vo entry
    // unless the profile or the user gave one.
    if (!names_option(list, "vo") && !off) {
        logger()->debug("[MPV] Auto-injecting default --vo=gpu");
        list.insert(list.begin(), "--vo=gpu");
    }
}

void add_cache(std::vector<std::string>& list, const SettingLookup& lookup)
{
    bool timeshift = is_true(lookup("timeshiftEnabled"));
    // Any entry that begins with "cache" holds back this default, whether it came from the profile
    // or the user.
    if (!any_begins_with(list, "cache"))
        list.emplace_back("--cache=yes");
    if (!timeshift)
        return;
    auto bytes = as_unsigned(lookup("timeshiftCacheBytes")).value_or(DEFAULT_TIMESHIFT_CACHE_BYTES);
    logger()->debug("[MPV] TimeShift enabled — injecting demuxer cache bytes: {}", bytes);
    // The same amount is allowed for data kept behind the play position and for data read ahead of
    // it.
    list.push_back(fmt::format("--demuxer-max-back-bytes={}", bytes));
    list.push_back(fmt::format("--demuxer-max-bytes={}", bytes));
}

// False for absent, empty, "default" and "auto"; no language option is sent then, and the choice
// of track is left to the player. The first test also guards the dereferences after it.
bool is_language_choice(const std::optional<std::string>& text)
{
    return text && !text->empty() && *text != "default" && *text != "auto";
}

// Expects a JSON object, which build_launch_args checks. Most options are left out when their
// setting is absent, but the ASS override and clear-on-seek entries are added on each call.
void add_subtitles(std::vector<std::string>& list, const Json& subtitles)
{
    auto log = logger();
    if (auto audio = as_text(member(subtitles, "defaultAudioLanguage")); is_language_choice(audio)) {
        log->debug("[MPV] Preferred audio language configured: {}", *audio);
        list.push_back("--alang=" + *audio);
    }
    if (auto language = as_text(member(subtitles, "defaultLanguage")); is_language_choice(language)) {
        log->debug("[MPV] Preferred subtitle language configured: {}", *language);
        list.push_back("--slang=" + *language);
    }
    auto mode = ass_override_mode(member(subtitles, "subAssOverride"));
    if (auto size = as_unsigned(member(subtitles, "defaultSize")); size && *size != 0) {
        log->debug("[MPV] Subtitle font size configured: {}", *size);
        list.push_back(fmt::format("--sub-font-size={}", *size));
        double scale = 1.0;
        // The scale follows the size only when the stored text is "scale": 50 gives 50 / 35 =
        // 1.4286, written "1.43", and 140 gives 4.0, held at "3.00". Otherwise "1.00" is sent.
        if (as_text(member(subtitles, "subAssOverride")) == "scale")
            scale = std::clamp(static_cast<double>(*size) / 35.0, 0.2, 3.0);
        list.push_back(fmt::format("--sub-scale={:.2f}", scale));
    }
    if (auto color = as_text(member(subtitles, "subColor")); color && !color->empty()) {
        log->debug("[MPV] Subtitle color configured: {}", *color);
        list.push_back("--sub-color=" + *color);
    }
    if (auto color = as_text(member(subtitles, "subOutlineColor")); color && !color->empty()) {
        log->debug("[MPV] Subtitle border color configured: {}", *color);
        list.push_back("--sub-border-color=" + *color);
    }
    if (auto offset = as_unsigned(member(subtitles, "subVerticalOffset")); offset && *offset != 0) {
        log->debug("[MPV] Subtitle pos configured: {}", *offset);
        list.push_back(fmt::format("--sub-pos={}", *offset));
    }
    log->debug("[MPV] Subtitle ASS override configured: {}", mode);
    list.push_back(fmt::format("--sub-ass-override={}", mode));
    // Left out for "no", the mode in which the script's own ASS styling is kept.
    if (mode != "no")
        list.emplace_back("--sub-ass-scale-with-window=yes");
    list.emplace_back("--sub-clear-on-seek=yes");
    // One value sets both the horizontal position of the text block and the justification of its
    // lines.
    if (auto align = as_text(member(subtitles, "subAlign")); align && !align->empty()) {
        log->debug("[MPV] Subtitle align configured: {}", *align);
        list.push_back("--sub-align-x=" + *align);
        list.push_back("--sub-justify=" + *align);
    }
    // Whole and fractional numbers both pass, negative ones too; exactly zero adds nothing.
    if (auto delay = member(subtitles, "subDelay"); delay && delay->is_number() && delay->get<double>() != 0.0) {
        auto seconds = plain_decimal(delay->get<double>());
        log->debug("[MPV] Subtitle delay configured: {}", seconds);
        list.push_back("--sub-delay=" + seconds);
    }
    auto background = as_text(member(subtitles, "subBackgroundColor"));
    if (is_true(member(subtitles, "subBackgroundEnabled")) && background) {
        auto opacity = as_unsigned(member(subtitles, "subBackgroundOpacity")).value_or(80);
        // Turns percent into a byte: 80 gives 204, written "CC", and 50 gives 127.5, rounded to
        // 128 and written "80". A value such as 120 is held at 255.
        auto alpha = std::clamp<long long>(std::llround(static_cast<double>(opacity) * 255.0 / 100.0), 0, 255);
        std::string_view colour = *background;
        while (colour.starts_with('#'))
            colour.remove_prefix(1);
        // Alpha goes in front of the six characters, the order mpv reads: "#102030" at 80 percent
        // becomes "#CC102030". A text of another length adds no option.
        if (colour.size() == 6) {
            auto value = fmt::format("#{:02X}{}", alpha, colour);
            log->debug("[MPV] Subtitle background color configured: {}", value);
            list.push_back("--sub-back-color=" + value);
        }
    }
}

// The audio settings are stored in the same object as the subtitle ones, hence the parameter.
void add_audio(std::vector<std::string>& list, const Json& subtitles)
{
    auto log = logger();
    if (is_true(member(subtitles, "audioDownmixStereo"))) {
        log->debug("[MPV] Audio downmix stereo enabled — injecting: --audio-channels=stereo");
        list.emplace_back("--audio-channels=stereo");
    }
    // Unset or up to 100 adds nothing, while 130 gives "--volume-max=130".
    auto max_volume = as_unsigned(member(subtitles, "audioMaxVolume")).value_or(100);
    if (max_volume > 100) {
        log->debug("[MPV] Custom volume-max configured: {}", max_volume);
        list.push_back(fmt::format("--volume-max={}", max_volume));
    }
    if (auto device = as_text(member(subtitles, "audioDevice")); device && !device->empty() && *device != "auto") {
        log->debug("[MPV] Custom audio-device configured: {}", *device);
        list.push_back("--audio-device=" + *device);
    }
    // Filters run in the order they are pushed: normaliser, profile, limiter. Profile "off" and
    // unknown names push nothing.
    std::vector<std::string_view> chain;
    if (is_true(member(subtitles, "audioNormalize")))
        chain.push_back(NORMALIZER);
    auto profile = as_text(member(subtitles, "audioProfile")).value_or("off");
    if (profile == "bass")
        chain.emplace_back("lavfi=[bass=g=7:f=110:w=0.6]");
    else if (profile == "bass-reduce")
        chain.emplace_back("lavfi=[bass=g=-8:f=110:w=0.6]");
    else if (profile == "voice")
        chain.emplace_back("lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5]");
    else if (profile == "night")
        chain.emplace_back("lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]");
    // Without another filter there is no --af entry, so the limiter is not used on its own.
    if (chain.empty())
        return;
    chain.push_back(LIMITER);
    // mpv separates filters by commas; the comma inside the "voice" graph is protected by its
    // square brackets.
    auto joined = fmt::format("{}", fmt::join(chain, ","));
    log->debug("[MPV] Audio filters configured — injecting: {}", joined);
    list.push_back("--af=" + joined);
}

void add_hdr_to_sdr(std::vector<std::string>& list, const SettingLookup& lookup)
{
    // A tone-mapping entry already in the list holds back the whole block, not just its first
    // option.
    if (!is_true(lookup("hdrTonemapToSdr")) || names_option(list, "tone-mapping"))
        return;
    logger()->debug("[MPV] Auto-injecting HDR-to-SDR tonemapping arguments");
    list.insert(list.end(), std::begin(HDR_TO_SDR), std::end(HDR_TO_SDR));
}

void add_start_volume(std::vector<std::string>& list, const SettingLookup& lookup)
{
    auto volume = lookup("savedVolume");
    // The "=" in the prefix matters: "--volume-max=130", which add_audio may have added, must not
    // count as a start volume.
    if (!volume || !volume->is_number() || any_begins_with(list, "volume="))
        return;
    auto value = volume->get<double>();
    // A volume out of range is dropped rather than clamped. The fraction is cut off, so 62.9
    // becomes 62.
    if (value >= 0.0 && value <= 100.0)
        list.push_back(fmt::format("--volume={}", static_cast<std::int64_t>(value)));
}

}

// A nested key wins even when its value has a type the caller cannot use; the top-level key is not
// consulted then.
std::optional<Json> lookup_setting(const shell::Store& store, const Json* settings, std::string_view key)
{
    if (settings && settings->is_object()) {
        if (auto it = settings->find(key); it != settings->end()) {
            logger()->debug("[MPV] Found '{}' in nested settings", key);
            return *it;
        }
    }
    if (auto value = store.get(std::string(key))) {
        logger()->debug("[MPV] Found '{}' at root level (legacy)", key);
        return value;
    }
    return std::nullopt;
}

std::vector<std::string> build_launch_args(const SettingLookup& lookup)
{
    std::vector<std::string> list;
    add_quality_profile(list, lookup);
    add_user_parameters(list, lookup);
    add_decoding_and_output(list, lookup);
    add_cache(list, lookup);
    // When this is absent or not an object, the audio options are skipped as well, since they are
    // read from it.
    if (auto subtitles = lookup("subtitleSettings"); subtitles && subtitles->is_object()) {
        add_subtitles(list, *subtitles);
        add_audio(list, *subtitles);
    }
    add_hdr_to_sdr(list, lookup);
    add_start_volume(list, lookup);
    return list;
}

std::vector<std::string> build_mpv_launch_args(shell::AppHandle& app)
{
    auto store = app.stores().open(settings::SETTINGS_STORE_FILE);
    if (!store) {
        logger()->error("[MPV] Failed to open settings store: {}", store.error().message);
        return {};
    }
    auto settings = store.value()->get("settings");
    // Points into the local settings value. A "settings" entry that is not an object counts as
    // absent, which leaves the top-level keys.
    const Json* object = settings && settings->is_object() ? &*settings : nullptr;
    const auto& opened = *store.value();
    // The lambda refers to locals of this function, so the lookup must not be kept beyond this
    // call.
    return build_launch_args([&](std::string_view key) { return lookup_setting(opened, object, key); });
}

}
