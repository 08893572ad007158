#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::jellyfin_web {

// The device name shown to Jellyfin servers: the host name, else the
// COMPUTERNAME or HOSTNAME variable, else "Kemra"; a source counts when it is
// valid UTF-8 and not blank. The chosen text is not trimmed.
std::string machine_name();
// The same steps over given sources, for tests.
std::string machine_name_from(std::optional<std::string> host_name,
    const std::function<std::optional<std::string>(const char*)>& environment);

// Backslash, double quote, line feed, carriage return and tab as backslash
// sequences (backslashes first), for a double-quoted script literal.
std::string json_escape(std::string_view text);

// A value in the debug form of the bridge's log lines: None, or Some("text")
// with quotes and backslashes escaped, or Some(123).
std::string option_text(const std::optional<std::string>& value);
std::string option_text(const std::optional<std::uint64_t>& value);

// The shortest decimal text that reads back as the same double (1280, 12.5).
std::string shortest_number(double value);

}
