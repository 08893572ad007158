#pragma once

#include "logo_cache/logo_cache_state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::logo_cache {

// "<hash>.<ext>" in the cache folder.
std::filesystem::path logo_file_path(const LogoCacheState& state, std::string_view hash, std::string_view extension);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> read_logo_file(const std::filesystem::path& path);

// Whether anything is at `path`; an unreadable path counts as missing.
bool path_exists(const std::filesystem::path& path);

// Removes a regular file; a missing file or a failure is not an error here.
void remove_logo_file(const std::filesystem::path& path);

// Whether a folder entry belongs to the database rather than to the logos:
// the database file and its journal, WAL and shared-memory companions.
bool is_database_file(const LogoCacheState& state, const std::filesystem::path& entry);

}
