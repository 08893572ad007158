#pragma once

#include "core/result.h"
#include "dvr/ffmpeg_child.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kemra::dvr {

inline constexpr const char* THUMBNAILS_FOLDER = ".thumbnails";
// The time FFmpeg has for a picture of an empty file; a larger one gets more.
inline constexpr std::chrono::seconds THUMBNAIL_TIMEOUT { 30 };
inline constexpr std::chrono::seconds THUMBNAIL_TIMEOUT_PER_GIB { 5 };

struct ThumbnailOptions {
    FfmpegFinder find_ffmpeg = shell_ffmpeg_finder();
    // None: scaled to the video's size.
    std::optional<std::chrono::milliseconds> timeout;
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
