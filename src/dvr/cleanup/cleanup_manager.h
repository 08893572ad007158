#pragma once

#include "core/result.h"
#include "dvr/cleanup/disk_info.h"
#include "dvr/database.h"

#include <filesystem>
#include <memory>

namespace kemra::dvr {

// Keeps the recordings folder within the user's age and disk limits. Copies
// share the database; the hourly task runs one copy.
struct CleanupManager {
    std::shared_ptr<DvrDatabase> db;
    // The recordings folder when the settings name none; empty when the user
    // has no home folder.
    std::filesystem::path default_folder;
    DiskInfoProvider disk_info = disk_info_for_path;

    // One run: measures the volume, deletes what the user let the clean-up
    // delete (too old, over the quota, the disk almost full) and brings the
    // stored sizes up to date. Only a database or measuring failure is an error.
    Result<void> run_storage_cleanup() const;
};

}
