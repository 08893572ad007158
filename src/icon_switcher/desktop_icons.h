#pragma once

#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::platform {
struct AppPaths;
}

namespace kemra::icon_switcher {

// The entry text with `Icon=` of its [Desktop Entry] group set to `icon`
// (added when the group has none); every other line kept as it was.
std::string with_icon(std::string_view entry, std::string_view icon);

// The launchers that may start the program: the applications menu, the
// autostart entry and the desktop. Only those that exist are changed.
std::vector<std::filesystem::path> launcher_files(const platform::AppPaths& paths);

// Writes the picture as current_icon.png in the data folder and points the
// existing launchers at it. Problems are logged; nothing is answered.
void persist_icon(const platform::AppPaths& paths, const std::string& png);

}
