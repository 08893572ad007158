#pragma once

#include "downloads/active_downloads.h"
#include "downloads/download_records.h"
#include "downloads/downloader.h"

#include <memory>
#include <string>

namespace kemra::downloads {

// The file the Downloader writes: "<save>.temp.ts" for an HLS download saved
// as ".mkv" (remuxed afterwards), else the save path itself.
struct WorkingPaths {
    bool hls { false };
    bool remux { false };
    std::string working_path;
};
WorkingPaths working_paths(const std::string& url, const std::string& save_path);

// Carries one download from its request to its final "download:event":
// folder, Downloader, the remux when needed, clean-up of partial files. Its
// registry entry goes as soon as the Downloader returns.
void run_download_task(const DownloadEnvironment& environment, ActiveDownloads& registry, const DownloadRequest& request,
    std::shared_ptr<ControlReceiver> control);

// Removes a download's file and every working file beside it (regular files
// only; a missing one is no error).
void delete_download_files(const std::string& path);

}
