#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_core {

inline constexpr std::size_t DEFAULT_LOG_TAIL = 400;
inline constexpr std::string_view IN_PROCESS_LOG_PATH = "libmpv (in-process)";

// The subtitle-related lines of a player log: within the last max(tail, 8000)
// lines, those whose lower-cased text holds a subtitle keyword, at most the
// last 2000 of them.
std::vector<std::string> select_subtitle_lines(const std::vector<std::string>& lines, std::size_t tail);

// The external player's log file, "mpv.log" in the application's log folder
// (created when missing; the system's temporary folder when it cannot be).
std::filesystem::path mpv_log_path(shell::AppHandle& app);

// The lines of a log file; empty when it cannot be read or is not UTF-8.
std::vector<std::string> read_log_lines(const std::filesystem::path& path);

}
