#pragma once

#include "core/json.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::log_retention {

inline constexpr std::uint64_t DEFAULT_RETENTION_DAYS = 7;

// Days to keep log files, from the settings object's `logRetentionDays`: a
// non-negative JSON integer, else the default. 0 keeps every file.
std::uint64_t retention_days(const std::optional<Json>& setting);

// Whether a file of the log folder is a log file by its own name: extension
// "log" or "bak", or ".log" anywhere in the name ("kemra.log.1").
bool is_log_file_name(const std::filesystem::path& file_name);

// Deletes the log files directly inside `folder` last written before `now`
// minus `days`. Subfolders, other files and anything that cannot be examined
// or deleted are left alone; nothing is reported.
void prune_log_folder(const std::filesystem::path& folder, std::uint64_t days, std::filesystem::file_time_type now);

// Once per start, on the task runtime: prunes the application's log folder by
// the stored retention.
void log_retention_task(shell::AppHandle& app);

}
