#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <filesystem>
#include <vector>

namespace kemra::dvr {

inline constexpr const char* RECORDINGS_FOLDER_NAME = "IPTV-Recordings";

// The user's videos folder (XDG), else $HOME/Videos, with IPTV-Recordings
// inside. Fails with "Failed to get home directory" when neither is known.
Result<std::filesystem::path> default_recordings_folder();

// The folder recordings go to now: the storage_path setting, created with its
// parents, when it is set; else `default_folder` unchanged. Unreadable
// settings are an error here, not a fall-back.
Result<std::filesystem::path> get_storage_dir(const DvrDatabase& database, const std::filesystem::path& default_folder);

// The folders recordings live in, each resolved (links, "." and ".."): the one
// the storage_path setting names and the default one. A folder that does not
// exist is left out; none is created.
std::vector<std::filesystem::path> recordings_folders(const DvrDatabase& database, const std::filesystem::path& default_folder);

}
