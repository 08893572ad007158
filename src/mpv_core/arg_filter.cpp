#include "mpv_core/arg_filter.h"

#include "core/ascii.h"
#include "core/log.h"
#include "core/redact.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace kemra::mpv_core {

namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\f\v";

// Whole names (aliases included), each with its list forms ("-add",
// "-append", "-set" ...).
constexpr std::array REFUSED_NAMES {
    // code or configuration from elsewhere
    "include", "input-conf", "use-filedir-conf", "load-scripts", "lua", "ytdl-raw-options",
    // commands from outside
    "input-ipc-server", "input-unix-socket", "input-ipc-client", "input-file",
    // files written where the caller says
    "log-file", "o", "stream-record", "record-file", "stream-dump", "dump-stats", "watch-later-directory",
    "watch-later-dir", "screenshot-directory", "screenshot-dir", "screenshot-template", "ao-pcm-file",
    "vo-image-outdir", "cache-dir", "gpu-shader-cache-dir", "opengl-shader-cache-dir", "icc-cache-dir",
};
// Every name that begins with one of these: script, scripts, script-opts ...;
// config, config-dir.
constexpr std::array REFUSED_PREFIXES { "script", "config" };
// Property paths under which the player sets an option by its name.
constexpr std::array OPTION_PATHS { "options/", "file-local-options/", "option-info/" };

constexpr std::array FILTER_OPTIONS { "af", "vf", "lavfi-complex" };
// Filters (and the filter families their names begin or end with) that load
// a library or script, take commands from a socket or a file, open media of
// their own, or write files: ladspa, lv2, frei0r, vapoursynth, zmq and azmq,
// sendcmd, movie and amovie, metadata and ametadata, signature, vidstabdetect,
// psnr, ssim and libvmaf.
constexpr std::array REFUSED_FILTERS { "ladspa", "lv2", "frei0r", "vapoursynth", "zmq", "sendcmd", "movie",
    "metadata", "signature", "vidstab", "psnr", "ssim", "vmaf" };

// A value, a blank before one, or a sub-property ends an option's name.
constexpr std::string_view NAME_ENDS = "=/ \t\n\r\f\v";

std::string_view strip_dashes(std::string_view text)
{
    return trim_ascii_space(text.substr(std::min(text.find_first_not_of('-'), text.size())));
}

// The option a text names, as the player would read it: lower case, without
// dashes or option paths, cut at a NUL, a value or a sub-property.
std::string option_name(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::string name = ascii_lower(strip_dashes(trim_ascii_space(text)));
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view path : OPTION_PATHS) {
            if (name.starts_with(path)) {
                name = std::string(strip_dashes(std::string_view(name).substr(path.size())));
                stripped = true;
            }
        }
    }
    name.resize(std::min(name.find_first_of(NAME_ENDS), name.size()));
    return name;
}

bool refused_name(std::string_view name)
{
    if (std::any_of(REFUSED_PREFIXES.begin(), REFUSED_PREFIXES.end(),
            [&](std::string_view prefix) { return name.starts_with(prefix); }))
        return true;
    return std::any_of(REFUSED_NAMES.begin(), REFUSED_NAMES.end(), [&](std::string_view refused) {
        return name == refused || (name.starts_with(refused) && name[refused.size()] == '-');
    });
}

bool is_filter_option(std::string_view name)
{
    return std::find(FILTER_OPTIONS.begin(), FILTER_OPTIONS.end(), name) != FILTER_OPTIONS.end()
        || name.starts_with("af-") || name.starts_with("vf-");
}

// Read without quotes, escapes and blanks, so no spelling of a filter's name hides it.
bool names_refused_filter(std::string_view value)
{
    std::string plain;
    for (char c : ascii_lower(value)) {
        if (c != '\\' && c != '\'' && c != '"' && c != '\0' && WHITESPACE.find(c) == std::string_view::npos)
            plain.push_back(c);
    }
    return std::any_of(REFUSED_FILTERS.begin(), REFUSED_FILTERS.end(),
        [&](std::string_view filter) { return plain.find(filter) != std::string::npos; });
}

}

std::optional<OptionEntry> parse_option_entry(std::string_view entry)
{
    auto text = trim_ascii_space(entry);
    if (text.empty() || text.front() == '#')
        return std::nullopt;
    auto dashes = text.find_first_not_of('-');
    if (dashes == std::string_view::npos)
        return OptionEntry { "", "yes" };
    text.remove_prefix(dashes);
    auto split = text.find('=');
    if (split == std::string_view::npos)
        split = text.find(' ');
    if (split == std::string_view::npos)
        return OptionEntry { std::string(text), "yes" };
    return OptionEntry { std::string(trim_ascii_space(text.substr(0, split))), std::string(trim_ascii_space(text.substr(split + 1))) };
}

bool is_refused_option(std::string_view name)
{
    auto option = option_name(name);
    if (refused_name(option))
        return true;
    return option.starts_with("no-") && refused_name(std::string_view(option).substr(3));
}

bool is_refused_setting(std::string_view name, std::string_view value)
{
    return is_refused_option(name) || (is_filter_option(option_name(name)) && names_refused_filter(value));
}

std::string refused_option_text(std::string_view name)
{
    return fmt::format("Refused MPV argument that loads code or configuration from elsewhere: --{}", option_name(name));
}

Result<void> check_player_property(std::string_view name, const Json& value)
{
    if (is_refused_setting(name, value.is_string() ? value.get_ref<const std::string&>() : value.dump()))
        return Error { refused_option_text(name) };
    return {};
}

std::vector<std::string> sanitize_mpv_args(const std::vector<std::string>& args)
{
    auto logger = log::logger("kemra::mpv_core");
    std::vector<std::string> kept;
    kept.reserve(args.size());
    for (const auto& arg : args) {
        if (!arg.starts_with("--")) {
            logger->warn("Dropped malformed MPV argument (must start with --): {}", redact_text(arg));
            continue;
        }
        std::string_view body = std::string_view(arg).substr(2);
        auto equals = body.find('=');
        if (equals != std::string_view::npos && body.substr(0, equals) == "vo" && body.substr(equals + 1) == "direct3d") {
            logger->warn("Blocked incompatible MPV argument: vo=direct3d (causes embedding failure)");
            continue;
        }
        if (auto entry = parse_option_entry(arg); entry && is_refused_setting(entry->name, entry->value)) {
            logger->warn("{}", refused_option_text(entry->name));
            continue;
        }
        kept.push_back(arg);
    }
    return kept;
}

std::vector<std::string> merge_page_args(std::vector<std::string> list, const std::vector<std::string>& page_args)
{
    for (const auto& arg : page_args) {
        std::string_view key = arg;
        if (auto equals = key.find('='); equals != std::string_view::npos)
            key = key.substr(0, equals);
        // By option name: "--volume" replaces "--volume=50", never "--volume-max=150".
        std::erase_if(list, [&](const std::string& entry) {
            if (!entry.starts_with(key))
                return false;
            return entry.size() == key.size() || entry[key.size()] == '=' || entry[key.size()] == ' ';
        });
        list.push_back(arg);
    }
    return list;
}

Json format_params_debug(const std::vector<std::string>& args)
{
    return Json(args);
}

}
