#pragma once

#include "platform/paths.h"

#include <optional>
#include <string>

namespace kemra::app {

inline constexpr const char* SQL_SERVICE_LOGGER = "kemra::shell::sql";

// Level colours on standard output, unless NO_COLOR holds a non-empty value.
bool stdout_colours_wanted(const std::optional<std::string>& no_color);

// The program's log outputs: standard output and kemra.log in the log folder,
// info and above, the SQL service warnings only.
void configure_logging(const platform::AppPaths& paths, bool stdout_colours);

}
