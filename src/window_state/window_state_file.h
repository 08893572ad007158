#pragma once

#include "core/result.h"
#include "window_state/window_state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::window_state {

// window_state.json in the application's data folder; none when that folder
// is unknown.
std::optional<std::filesystem::path> window_state_path(const shell::AppHandle& app);

// Members in any order, unknown ones ignored; width, height, x and y required,
// the two flags false when absent; a wrong type or range makes it unusable.
Result<WindowState> parse_window_state(std::string_view text);
// Compact, members in the file's order.
std::string serialize_window_state(const WindowState& state);

// None when the file is missing, unreadable or unusable.
std::optional<WindowState> read_window_state_file(const std::filesystem::path& path);
// Creates the folder when missing; replaces the file atomically, mode 0600.
Result<void> write_window_state_file(const std::filesystem::path& path, const WindowState& state);

}
