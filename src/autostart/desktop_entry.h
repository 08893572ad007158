#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kemra::autostart {

inline constexpr const char* DESKTOP_FILE_NAME = "kemra.desktop";

// One argument of an Exec key: in double quotes, with `"`, `` ` ``, `$` and `\`
// escaped, then `%` doubled so it is no field code.
std::string quote_exec_argument(std::string_view argument);

// A value as a desktop file stores it: `\`, newline, tab and carriage return
// escaped, a leading blank as `\s`.
std::string escape_desktop_value(std::string_view value);

// The Exec value (before value escaping): the quoted program, and
// `--startup-tray` when the start is into the tray.
std::string exec_line(const std::filesystem::path& program, bool tray);

// The whole autostart entry; `icon` may be empty.
std::string autostart_entry(const std::filesystem::path& program, bool tray, const std::filesystem::path& icon);

}
