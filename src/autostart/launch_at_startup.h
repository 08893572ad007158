#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/dispatcher.h"

#include <filesystem>
#include <vector>

namespace kemra::autostart {

// $XDG_CONFIG_HOME/autostart/kemra.desktop, from the app's config folder.
std::filesystem::path autostart_file(const std::filesystem::path& app_config_folder);

// Writes the entry (`enabled`) or removes it; answers `enabled`. Removing an
// entry that is not there is logged and still succeeds.
Result<bool> set_launch_at_startup(const std::filesystem::path& entry_file, const std::filesystem::path& program,
    bool enabled, bool tray, const std::filesystem::path& icon);

std::vector<shell::CommandBinding> commands();

}
