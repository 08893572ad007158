#pragma once

#include "core/json.h"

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
// elsewhere, take commands from outside, or write its own log file (which would
// carry stream addresses in the clear). Never taken from user option texts.
bool is_refused_option(std::string_view name);

// Keeps, in order, the entries that start with "--", dropping --vo=direct3d and
// the refused options; every dropped entry is logged as a warning.
std::vector<std::string> sanitize_mpv_args(const std::vector<std::string>& args);

// Lays the page's own arguments over the option list: each page argument
// removes every entry for the same option (its text before the first "=",
// followed by "=", a blank or nothing) and is then appended.
std::vector<std::string> merge_page_args(std::vector<std::string> list, const std::vector<std::string>& page_args);

Json format_params_debug(const std::vector<std::string>& args);

}
