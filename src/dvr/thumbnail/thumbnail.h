#pragma once

#include "core/result.h"
#include "tools/tool_finders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kemra::dvr {

inline constexpr const char* THUMBNAILS_FOLDER = ".thumbnails";
inline constexpr std::chrono::milliseconds THUMBNAIL_TIMEOUT = std::chrono::seconds(30);

struct ThumbnailOptions {
    tools::ToolSearch search = tools::ToolSearch::from_process();
    std::chrono::milliseconds timeout = THUMBNAIL_TIMEOUT;
};

// `.thumbnails/{id}.jpg` inside a recordings folder.
std::filesystem::path thumbnail_path(const std::filesystem::path& base_folder, std::int64_t recording_id);

// Grabs one frame five seconds into the video into the recording's picture,
// replacing an earlier one. None when there is nothing to grab from or FFmpeg
// made no picture (the reason is logged); an error when the folder cannot be
// made, no FFmpeg is found or FFmpeg overran the time-out (it is then killed).
Result<std::optional<std::filesystem::path>> generate_thumbnail(const std::filesystem::path& video,
    const std::filesystem::path& base_folder, std::int64_t recording_id, const ThumbnailOptions& options = {});

}
