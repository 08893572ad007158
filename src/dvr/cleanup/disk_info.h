#pragma once

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kemra::dvr {

inline constexpr const char* DISK_INFO_UNAVAILABLE = "Could not determine disk info for path";

// Space of the volume that holds a path.
struct DiskInfo {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::uint64_t used_bytes = 0; // total minus available
    double used_percent = 0;      // used / total * 100, not rounded

    bool operator==(const DiskInfo&) const = default;
};

// The figures from a volume's size and free space.
DiskInfo make_disk_info(std::uint64_t total_bytes, std::uint64_t available_bytes);

// The volume of the nearest existing folder on the way up from an absolute
// path; a relative path is refused. Asks the system afresh on every call.
Result<DiskInfo> disk_info_for_path(const std::filesystem::path& path);

// How the clean-up measures its volume; tests hand in their own figures.
using DiskInfoProvider = std::function<Result<DiskInfo>(const std::filesystem::path&)>;

}
