#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::local_lib {

// One video file a folder scan found.
struct LocalFileEntry {
    std::string path; // the folder as passed joined with each level's name; lossy UTF-8
    std::string filename; // the last component; empty when it is not valid UTF-8
    std::uint64_t size = 0;
};

inline constexpr std::uint64_t DEFAULT_MIN_SIZE_BYTES = 50ULL * 1024 * 1024;
// Folders this deep below the scanned one are not entered.
inline constexpr int MAX_SCAN_DEPTH = 8;

// Lists the video files under `folder` (or `folder` itself when it names one)
// that are at least `min_size_mb` MiB large (50 MiB when absent). Links met
// inside the tree are neither followed nor listed; entries that cannot be read
// are skipped.
Result<std::vector<LocalFileEntry>> scan_video_files(std::string_view folder, std::optional<std::uint64_t> min_size_mb);

// Whether a file name has one of the video extensions the scan keeps.
bool has_video_extension(std::string_view name);

Json to_json(const LocalFileEntry& entry);

}
