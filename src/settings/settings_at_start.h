#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kemra::settings {

// The settings file as the start reads it, before the store service runs.
struct SettingsAtStart {
    std::optional<std::string> text;                 // the file's bytes; none when missing or set aside
    std::optional<std::filesystem::path> set_aside;  // where a file the store could not load went
    std::string problem;                             // why it was set aside, or why that failed
};

// Reads the settings file. One whose content the store could not load (not
// JSON, nested too deep, not an object) is set aside first, so this start and
// every later one go on with defaults instead of failing to read settings and
// sources; the store then begins with an empty file.
SettingsAtStart read_settings_at_start(const std::filesystem::path& file, std::chrono::system_clock::time_point now);

}
