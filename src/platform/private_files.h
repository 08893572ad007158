#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>

namespace kemra::platform {

struct AppPaths;

// The library holds provider credentials inside stream URLs, so the data
// folder and the files that carry the library are the user's alone.
inline constexpr unsigned PRIVATE_FOLDER_MODE = 0700;
inline constexpr unsigned PRIVATE_FILE_MODE = 0600;

// Creates a missing folder as 0700 (missing parents get the usual mode); an
// existing folder is left as it is.
Result<void> create_private_folder(const std::filesystem::path& folder);

enum class EntryKind : std::uint8_t { File, Folder };

// Takes the group's and others' access away from an existing regular file or
// folder. A missing entry, or one of another kind, is left alone.
Result<void> narrow_to_owner(const std::filesystem::path& path, EntryKind kind);

// Prepares an SQLite database in an existing folder before it is opened: the
// file exists as 0600 (SQLite gives its -wal and -shm files the mode of the
// database file), and a database, -wal or -shm file of an earlier run with a
// wider mode is narrowed.
Result<void> prepare_private_database(const std::filesystem::path& file);

// At start, before anything writes to it: the data folder as 0700, and the
// library, window geometry and backups folder left by earlier runs narrowed.
// Every step is tried; the answer is the first failure.
Result<void> secure_data_folder(const AppPaths& paths);

}
