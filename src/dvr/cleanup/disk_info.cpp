/*
 * Measures the volume that holds a path and derives its used space and share. disk_info_for_path
 * climbs from the path until statvfs succeeds, then passes the byte counts to make_disk_info.
 */
#include "dvr/cleanup/disk_info.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace kemra::dvr {

DiskInfo make_disk_info(std::uint64_t total_bytes, std::uint64_t available_bytes)
{
    DiskInfo info;
    info.total_bytes = total_bytes;
    info.available_bytes = available_bytes;
    // Unsigned: without the test, more available than total would wrap to a huge number. With 1000
    // total and 250 available, 750 are used, 75.0 percent.
    info.used_bytes = total_bytes >= available_bytes ? total_bytes - available_bytes : 0;
    info.used_percent = total_bytes == 0 ? 0.0 : static_cast<double>(info.used_bytes) / static_cast<double>(total_bytes) * 100.0;
    return info;
}

Result<DiskInfo> disk_info_for_path(const std::filesystem::path& path)
{
    if (!path.is_absolute())
        return Error { DISK_INFO_UNAVAILABLE };
    // The recordings folder may not exist yet: its volume is that of the
    // nearest folder above it that does.
    for (auto folder = path;; folder = folder.parent_path()) {
        struct statvfs volume {};
        int result = 0;
        while ((result = ::statvfs(folder.c_str(), &volume)) != 0 && errno == EINTR) {
        }
        if (result == 0) {
            // POSIX counts f_blocks and f_bavail in units of f_frsize.
            auto block = static_cast<std::uint64_t>(volume.f_frsize);
            return make_disk_info(static_cast<std::uint64_t>(volume.f_blocks) * block, static_cast<std::uint64_t>(volume.f_bavail) * block);
        }
        // The root is its own parent, so without this stop the loop would never end.
        if (folder == folder.root_path())
            return Error { DISK_INFO_UNAVAILABLE };
    }
}

}
