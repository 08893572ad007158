#pragma once

#include "core/json.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kemra::dvr {

// At most this much of a thumbnail is handed to the page.
inline constexpr std::uintmax_t THUMBNAIL_MAX_BYTES = 8 * 1024 * 1024;

enum class FileCheck { Usable, Missing, Refused };

struct FileVerdict {
    FileCheck check = FileCheck::Missing;
    std::string reason; // why it was refused
};

// The files a recording row may point at, judged by name, kind and place: a
// regular file (never a link) named .ts, .mp4 or .mkv, and its thumbnail
// ".thumbnails/<recording id>.jpg", inside one of the recordings folders
// (resolved, as recordings_folders answers them). A row's path is all that
// points at its file, so anything else is left alone rather than deleted or read.
FileVerdict check_recording_file(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders);
FileVerdict check_thumbnail_file(
    const std::filesystem::path& path, std::int64_t recording_id, const std::vector<std::filesystem::path>& folders);

// Removes a file that passed its check; each outcome is one log line.
void remove_checked_file(const std::filesystem::path& path, const FileVerdict& verdict);

// The thumbnail's bytes as a JSON array of numbers, or null (with a warning)
// when it is missing, refused, larger than THUMBNAIL_MAX_BYTES or unreadable.
Json read_thumbnail(
    const std::filesystem::path& path, std::int64_t recording_id, const std::vector<std::filesystem::path>& folders);

}
