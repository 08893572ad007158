#include "mpv_core/arg_filter.h"

#include "core/log.h"
#include "core/redact.h"

#include <algorithm>
#include <array>

namespace kemra::mpv_core {

namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\f\v";

std::string_view trim(std::string_view text)
{
    auto first = text.find_first_not_of(WHITESPACE);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(WHITESPACE);
    return text.substr(first, last - first + 1);
}

// Whole names, and names whose list variants (-add, -append, -set ...) count too.
constexpr std::array REFUSED_NAMES { "config", "config-dir", "include", "input-conf", "input-ipc-server",
    "input-ipc-client", "input-file", "use-filedir-conf", "load-scripts", "log-file" };
constexpr std::array REFUSED_FAMILIES { "script", "scripts", "script-opts" };

}

std::optional<OptionEntry> parse_option_entry(std::string_view entry)
{
    auto text = trim(entry);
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
    return OptionEntry { std::string(trim(text.substr(0, split))), std::string(trim(text.substr(split + 1))) };
}

bool is_refused_option(std::string_view name)
{
    if (std::find(REFUSED_NAMES.begin(), REFUSED_NAMES.end(), name) != REFUSED_NAMES.end())
        return true;
    return std::any_of(REFUSED_FAMILIES.begin(), REFUSED_FAMILIES.end(), [&](std::string_view family) {
        return name == family || (name.starts_with(family) && name.size() > family.size() && name[family.size()] == '-');
    });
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
        if (auto entry = parse_option_entry(arg); entry && is_refused_option(entry->name)) {
            logger->warn("Refused MPV argument that loads code or configuration from elsewhere: --{}", entry->name);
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
