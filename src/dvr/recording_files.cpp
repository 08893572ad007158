/*
 * Decides whether a path stored for a recording may be touched, and deletes or reads the file
 * accordingly. The two public checks test the name first, then share one test of kind and place.
 * Their FileVerdict drives what follows: remove_checked_file acts on a verdict its caller
 * obtained, while read_thumbnail runs the check itself.
 */
#include "dvr/recording_files.h"

#include "core/base64.h"
#include "core/log.h"
#include "core/read_file.h"
#include "dvr/cleanup/contained_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace kemra::dvr {

namespace {

namespace fs = std::filesystem;

// Looks at the path itself without following a link. Not-found is tested before the error code,
// because a missing file may set that as well and would then count as refused instead of missing.
FileVerdict check_kind(const fs::path& path)
{
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return { FileCheck::Missing, {} };
    if (error)
        return { FileCheck::Refused, error.message() };
    if (fs::is_symlink(status))
        return { FileCheck::Refused, "it is a link" };
    if (!fs::is_regular_file(status))
        return { FileCheck::Refused, "it is not a regular file" };
    return { FileCheck::Usable, {} };
}

FileVerdict check_kind_and_place(const fs::path& path, const std::vector<fs::path>& folders)
{
    auto verdict = check_kind(path);
    if (verdict.check != FileCheck::Usable)
        return verdict;
    std::error_code error;
    // Only the parent is resolved, which removes ".." and linked folders: with /rec as the folder,
    // /rec/../etc/x.ts is compared as /etc/x.ts and refused. The file name is added back as it
    // stands, since check_kind has already ruled out a link.
    auto parent = fs::canonical(fs::absolute(path, error).parent_path(), error);
    if (!error) {
        for (const auto& folder : folders) {
            if (lies_inside(folder, parent / path.filename()))
                return verdict;
        }
    }
    return { FileCheck::Refused, "it is not inside the recordings folders" };
}

}

// The name is judged before the disk is touched, so a wrong name is refused even when no such file
// exists. The comparison is exact: ".TS" is refused.
FileVerdict check_recording_file(const fs::path& path, const std::vector<fs::path>& folders)
{
    constexpr std::array<std::string_view, 3> EXTENSIONS { ".ts", ".mp4", ".mkv" };
    auto extension = path.extension().string();
    if (path.stem().empty() || std::find(EXTENSIONS.begin(), EXTENSIONS.end(), extension) == EXTENSIONS.end())
        return { FileCheck::Refused, "not a recording's file name (.ts, .mp4 or .mkv)" };
    return check_kind_and_place(path, folders);
}

// The name must carry the recording's own id, so that a row cannot reach another one's picture:
// recording 42 accepts only .thumbnails/42.jpg.
FileVerdict check_thumbnail_file(const fs::path& path, std::int64_t recording_id, const std::vector<fs::path>& folders)
{
    if (path.filename() != fmt::format("{}.jpg", recording_id) || path.parent_path().filename() != ".thumbnails")
        return { FileCheck::Refused, fmt::format("not this recording's thumbnail (.thumbnails/{}.jpg)", recording_id) };
    return check_kind_and_place(path, folders);
}

// The verdict must come from a check of this same path; the kind and place are not tested again
// here.
void remove_checked_file(const fs::path& path, const FileVerdict& verdict)
{
    auto logger = log::logger("kemra::dvr");
    switch (verdict.check) {
    case FileCheck::Missing:
        logger->warn("Recording file already missing (skipping): {}", path.string());
        return;
    case FileCheck::Refused:
        logger->warn("Failed to delete recording file {}: {}", path.string(), verdict.reason);
        return;
    case FileCheck::Usable:
        break;
    }
    std::error_code error;
    // A false result without an error means that the file vanished after its check, which is
    // logged like a missing one.
    if (fs::remove(path, error))
        logger->info("Deleted recording file {}", path.string());
    else if (!error)
        logger->warn("Recording file already missing (skipping): {}", path.string());
    else
        logger->warn("Failed to delete recording file {}: {}", path.string(), error.message());
}

// Each step runs only while problem is empty, so the first reason found is the one logged.
Json read_thumbnail(const fs::path& path, std::int64_t recording_id, const std::vector<fs::path>& folders)
{
    auto verdict = check_thumbnail_file(path, recording_id, folders);
    std::string problem;
    if (verdict.check == FileCheck::Missing)
        problem = "No such file or directory";
    else if (verdict.check == FileCheck::Refused)
        problem = verdict.reason;
    std::error_code error;
    if (problem.empty()) {
        // The size is tested before reading, so that an oversized file is not loaded into memory.
        // Exactly THUMBNAIL_MAX_BYTES still passes.
        auto size = fs::file_size(path, error);
        if (error)
            problem = error.message();
        else if (size > THUMBNAIL_MAX_BYTES)
            problem = fmt::format("{} bytes, more than the {} a thumbnail may have", size, THUMBNAIL_MAX_BYTES);
    }
    std::optional<std::string> bytes;
    // The assignment inside the condition is intended: bytes is filled here, and an empty optional
    // means that the read failed.
    if (problem.empty() && !(bytes = read_file_bytes(path)))
        problem = "it cannot be read";
    if (!problem.empty()) {
        log::logger("kemra::dvr")->warn("[DVR] Thumbnail file not found or unreadable: {} - {}", path.string(), problem);
        return nullptr;
    }
    // Bytes cross the bridge as base64 text, a third of the size of a list of numbers and far cheaper to parse.
    return base64_encode(*bytes);
}

}
