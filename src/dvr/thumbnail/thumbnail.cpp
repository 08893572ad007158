/*
 * Takes one still picture from a recording by running FFmpeg as a child process and returns the
 * path of the JPEG. The video is checked before FFmpeg is looked up, and the picture is checked
 * after it exits. Conditions that merely leave a recording without a picture are logged and
 * returned as an empty optional, while the remaining failures travel up as errors.
 */
#include "dvr/thumbnail/thumbnail.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "dvr/ffmpeg_child.h"
#include "dvr/logger.h"

#include <fmt/format.h>

namespace kemra::dvr {

namespace {

namespace fs = std::filesystem;

constexpr int SEEK_OFFSET_SECS = 5;

Result<std::uintmax_t> file_length(const fs::path& path)
{
    // The error_code overload reports a failure as a value, so nothing is thrown and the caller
    // gets a message with the path.
    std::error_code error;
    auto length = fs::file_size(path, error);
    if (error)
        return Error::format("{}: {}", path.string(), error.message());
    return length;
}

}

fs::path thumbnail_path(const fs::path& base_folder, std::int64_t recording_id)
{
    return base_folder / THUMBNAILS_FOLDER / fmt::format("{}.jpg", recording_id);
}

Result<std::optional<fs::path>> generate_thumbnail(
    const fs::path& video, const fs::path& base_folder, std::int64_t recording_id, const ThumbnailOptions& options)
{
    using None = std::optional<fs::path>;
    std::error_code error;
    if (!fs::exists(video, error)) {
        logger()->warn("Cannot generate thumbnail - video file not found: {}", video.string());
        return None();
    }
    // The length serves twice: zero ends the work here, and otherwise it scales the time limit
    // below.
    auto length = KEMRA_TRY(file_length(video));
    if (length == 0) {
        logger()->warn("Cannot generate thumbnail - video file is empty");
        return None();
    }
    auto target = thumbnail_path(base_folder, recording_id);
    fs::create_directories(target.parent_path(), error);
    if (error)
        return Error::format("Failed to create thumbnails directory: {}", error.message());
    auto ffmpeg = KEMRA_TRY(options.find_ffmpeg());

    logger()->info("Generating thumbnail for recording {} at {}s", recording_id, SEEK_OFFSET_SECS);
    // Placed before -i, -ss seeks in the input instead of decoding and discarding the first
    // seconds. -y lets FFmpeg overwrite an existing picture without asking.
    auto run = run_ffmpeg_to_end(ffmpeg,
        { "-ss", std::to_string(SEEK_OFFSET_SECS), "-i", as_file_url(video), "-vframes", "1", "-q:v", "2", "-y", as_file_url(target) },
        options.timeout.value_or(ffmpeg_time_limit(length, THUMBNAIL_TIMEOUT, THUMBNAIL_TIMEOUT_PER_GIB)));
    if (!run) {
        logger()->error("Failed to execute FFmpeg for thumbnail: {}", run.error().message);
        return None();
    }
    // The result has two layers: an error means FFmpeg could not be run, an empty value that its
    // time ran out.
    if (!run.value())
        return Error { "Thumbnail generation timed out" };
    const auto& finished = *run.value();
    if (finished.exit.code != 0) {
        logger()->error("FFmpeg failed to generate thumbnail: {}", utf8_lossy(finished.error_output));
        return None();
    }
    // FFmpeg can exit with 0 without writing a frame, for instance when the seek lands past the
    // end of a short video.
    if (!fs::exists(target, error)) {
        logger()->error("FFmpeg reported success but thumbnail file not found");
        return None();
    }
    auto size = KEMRA_TRY(file_length(target));
    logger()->info("Thumbnail generated successfully: {} ({} bytes)", target.string(), size);
    return None(target);
}

}
