/*
 * Clears out partly written files by their name endings. remove_leftover_parts walks each folder
 * without going into subfolders, picks names with is_leftover_part_name and leaves the deletion to
 * remove_contained_file.
 */
#include "dvr/cleanup/leftover_parts.h"

#include "core/log.h"
#include "dvr/cleanup/contained_file.h"

#include <optional>
#include <system_error>

namespace kemra::dvr {

bool is_leftover_part_name(std::string_view name)
{
    for (std::string_view suffix : { ".ts.part", ".mp4.part", ".mkv.part" }) {
        // Something must stand before the ending: "news.ts.part" matches, a bare ".ts.part" does
        // not.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return true;
    }
    return false;
}

std::size_t remove_leftover_parts(const std::vector<std::filesystem::path>& folders)
{
    auto logger = log::logger("kemra::dvr");
    std::size_t removed = 0;
    for (const auto& folder : folders) {
        // Taken as already resolved; a folder path with links in it would not match the files'
        // real parent, and they would be refused.
        std::optional<std::filesystem::path> resolved = folder;
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        // An error in opening or in stepping ends this folder only and is logged after the loop.
        // Files removed before it stay counted.
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const auto& path = entries->path();
            if (!is_leftover_part_name(path.filename().string()))
                continue;
            auto removal = remove_contained_file(resolved, path);
            if (removal.outcome == FileRemoval::Removed) {
                ++removed;
                logger->info("[DVR Cleanup] Removed unfinished file {}", path.string());
            } else if (removal.outcome == FileRemoval::Failed) {
                logger->warn("[DVR Cleanup] Could not remove unfinished file {}: {}", path.string(), removal.error);
            }
        }
        if (error)
            logger->warn("[DVR Cleanup] Could not list {}: {}", folder.string(), error.message());
    }
    return removed;
}

}
