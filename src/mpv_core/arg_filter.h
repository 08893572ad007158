#pragma once

#include "core/json.h"
#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::mpv_core {

// One option text as the player reads it: name and value.
struct OptionEntry {
    std::string name;
    std::string value;

    bool operator==(const OptionEntry&) const = default;
};

// Trims the text; none for an empty entry or a "#" comment. Leading "-" go;
// the name ends at the first "=" (else the first blank) and the value is the
// rest, both trimmed; a bare name means "yes".
std::optional<OptionEntry> parse_option_entry(std::string_view entry);

// Options that would make the player load code or configuration from
// elsewhere, take commands from outside, or write files where the caller says
// (its own log would carry stream addresses in the clear). Never taken from
// the page or the user's option texts, at start-up or as run-time properties.
// Every spelling the player would take counts: leading dashes, a "no-" prefix,
// a "=value" or blank-separated value, any letter case, a text cut at a NUL
// byte, and the property paths "options/", "file-local-options/" and
// "option-info/".
bool is_refused_option(std::string_view name);

// The option is refused, or it is a filter chain (af, vf, lavfi-complex and
// their list forms) naming a filter that loads code, listens for commands or
// reads or writes files of its own.
bool is_refused_setting(std::string_view name, std::string_view value);

// The filter's text for a refused option, naming it as the player reads it.
std::string refused_option_text(std::string_view name);

// A property the page sets on a running player obeys the same filter; a
// refused one fails with the filter's text and nothing is sent.
Result<void> check_player_property(std::string_view name, const Json& value);

// Keeps, in order, the entries that start with "--", dropping --vo=direct3d and
// the refused settings; every dropped entry is logged as a warning.
std::vector<std::string> sanitize_mpv_args(const std::vector<std::string>& args);

// Lays the page's own arguments over the option list: each page argument
// removes every entry for the same option (its text before the first "=",
// followed by "=", a blank or nothing) and is then appended.
std::vector<std::string> merge_page_args(std::vector<std::string> list, const std::vector<std::string>& page_args);

Json format_params_debug(const std::vector<std::string>& args);

}
