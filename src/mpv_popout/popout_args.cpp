/*
 * Builds mpv's command line for the pop-out from stored settings and the user's parameter text.
 * The text is split into lines, defaults for decoding and output go in front unless the user names
 * those options, and popout_arguments later puts the fixed options before the result. Filtering is
 * left to the caller, except in popout_params_debug, which runs the filter itself to report its
 * effect.
 */
#include "mpv_popout/popout_args.h"

#include "core/log.h"
#include "core/unicode_space.h"
#include "mpv_core/arg_filter.h"

#include <algorithm>

namespace kemra::mpv_popout {

namespace {

// The entry names the option, with or without dashes, bare or followed by
// "=" or a blank.
bool names_option(std::string_view entry, std::string_view option)
{
    // An entry of nothing but dashes gives npos, which std::min cuts to the entry's length,
    // leaving it empty instead of out of range.
    entry.remove_prefix(std::min(entry.find_first_not_of('-'), entry.size()));
    if (!entry.starts_with(option))
        return false;
    // What follows the name decides: --hwdec=no leaves =no and matches, while --hwdec-codecs=all
    // leaves -codecs=all and does not.
    entry.remove_prefix(option.size());
    return entry.empty() || entry.front() == '=' || entry.front() == ' ';
}

bool any_names(const std::vector<std::string>& entries, std::string_view option)
{
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return names_option(e, option); });
}

}

std::vector<std::string> split_param_lines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim_unicode_space(text.substr(0, end));
        if (!line.empty() && !line.starts_with('#'))
            lines.emplace_back(line);
        // The last line has no line feed after it; stopping here also keeps end + 1 from wrapping
        // round to 0.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> popout_user_params(std::string_view custom_params, const std::optional<Json>& hwdec_setting)
{
    auto log = log::logger("kemra::mpv_popout");
    auto params = split_param_lines(custom_params);
    bool hwdec_on = !(hwdec_setting && hwdec_setting->is_boolean() && !hwdec_setting->get<bool>());
    bool explicit_vo = any_names(params, "vo");
    if (any_names(params, "hwdec")) {
        log->debug("[Popout MPV] User custom parameters contain explicit hwdec flag; skipping auto-injection");
    } else if (!hwdec_on) {
        // Returns before the output default, so with decoding switched off no --vo is added.
        params.insert(params.begin(), "--hwdec=no");
        log->debug("[Popout MPV] Auto-injecting --hwdec=no (disabled in settings)");
        return params;
    } else {
        params.insert(params.begin(), "--hwdec=auto");
        log->debug("[Popout MPV] Auto-injecting default --hwdec=auto");
    }
    // Inserted last and therefore first in the list: the text --volume=50 with no stored setting
    // gives --vo=gpu, --hwdec=auto, --volume=50.
    if (hwdec_on && !explicit_vo) {
        params.insert(params.begin(), "--vo=gpu");
        log->debug("[Popout MPV] Auto-injecting default --vo=gpu");
    }
    return params;
}

std::vector<std::string> popout_arguments(
    const std::filesystem::path& socket, bool always_on_top, const std::vector<std::string>& user_params)
{
    std::vector<std::string> args { "--input-ipc-server=" + socket.string(), "--title=" + std::string(POPOUT_WINDOW_TITLE) };
    for (const char* fixed :
        { "--force-window=immediate", "--idle=yes", "--keep-open=yes", "--cache=yes", "--volume=100", "--mute=no", "--no-border" })
        args.emplace_back(fixed);
    if (always_on_top)
        args.emplace_back("--ontop");
    // The user's options come last because mpv lets a later option override an earlier one:
    // --volume=50 wins over the fixed --volume=100.
    args.insert(args.end(), user_params.begin(), user_params.end());
    return args;
}

Json popout_params_debug(const std::optional<Json>& enabled_setting, const std::optional<Json>& params_setting)
{
    bool enabled = enabled_setting && enabled_setting->is_boolean() && enabled_setting->get<bool>();
    std::string text = params_setting && params_setting->is_string() ? params_setting->get<std::string>() : "";
    auto raw = split_param_lines(text);
    std::vector<std::string> sanitized;
    if (enabled)
        sanitized = mpv_core::sanitize_mpv_args(raw);
    // The size check keeps the unsigned subtraction from wrapping. 5 lines with 3 kept give 2;
    // with parameters disabled the count is 0, although raw_loaded still lists the lines.
    std::size_t dropped = enabled && raw.size() > sanitized.size() ? raw.size() - sanitized.size() : 0;
    // nlohmann's object keeps its keys sorted, as the report wants them.
    return Json { { "enabled", enabled }, { "raw_loaded", raw }, { "sanitized", sanitized }, { "dropped_count", dropped } };
}

}
