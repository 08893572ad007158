#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kemra::dvr {

// What became of a file the clean-up asked to remove.
enum class FileRemoval {
    Removed,
    Missing, // nothing at the path: nothing to remove
    Refused, // a link, not a regular file, or outside the folder: left alone
    Failed,  // the system refused; `error` says why
};

struct FileRemovalResult {
    FileRemoval outcome = FileRemoval::Missing;
    std::string error;
};

// The folder with every link and "." or ".." resolved; none when it does not exist.
std::optional<std::filesystem::path> resolved_folder(const std::filesystem::path& folder);

// Whether a resolved path lies inside a resolved folder, component by component.
bool lies_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// Removes `file` only when it is a regular file (never through a link) whose
// real place lies inside `folder` (as resolved_folder answers it).
FileRemovalResult remove_contained_file(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& file);

}
