/*
 * Remuxes a finished recording into another container with FFmpeg and swaps it for the original.
 * The work goes to a ".part" file, which is renamed to its final name after FFmpeg succeeds; then
 * the database row is changed, and the original is deleted last. That order keeps the original on
 * disk through every earlier failure. The overload taking the application only gathers the context
 * from the recorder and hands over to the one that does the work.
 */
#include "dvr/recorder/convert_recording.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "dvr/dvr_state.h"
#include "dvr/ffmpeg_child.h"
#include "dvr/logger.h"
#include "dvr/recorder/command_line.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/recordings.h"
#include "shell/app_handle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kemra::dvr {

namespace {

namespace fs = std::filesystem;

// The container FFmpeg is told to write, by the file's extension.
const char* container_of(std::string_view format)
{
    // Whatever is not "mp4" becomes Matroska, so the format has to be checked beforehand, as
    // convert_recording_file does.
    return format == "mp4" ? "mp4" : "matroska";
}

constexpr std::string_view PART_SUFFIX = ".part";

fs::path part_path(const fs::path& output)
{
    // Appended, not swapped for the extension: show.mkv becomes show.mkv.part.
    return fs::path(output.string() + std::string(PART_SUFFIX));
}

// The recording's stem with the new extension, numbered while a row or a file has that name.
fs::path free_output_path(const DvrDatabase& database, const fs::path& input, std::string_view format)
{
    // Reserving the suffix's bytes keeps the part file's name within the length limit too.
    return first_free_recording_path(database, input.parent_path(), input.stem().string(), format, PART_SUFFIX.size()).full_path;
}

// Moves the finished file into place without replacing anything that took its
// name meanwhile; answers where it went.
Result<fs::path> move_into_place(const DvrDatabase& database, const fs::path& input, std::string_view format, const fs::path& part, fs::path output)
{
    while (true) {
        // The kernel checks and renames in one step, so a file that appeared since the name was
        // chosen is not overwritten. EEXIST leads to a new search, which passes over the name now
        // taken; the part file keeps its own name meanwhile.
        if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) == 0)
            return output;
        if (errno != EEXIST)
            return Error::format("Failed to move converted file into place: {}", std::strerror(errno));
        output = free_output_path(database, input, format);
    }
}

void discard_part(const fs::path& path)
{
    // The error is dropped so that the caller can report the failure that led here.
    std::error_code ignored;
    fs::remove(path, ignored);
}

}

Result<void> convert_recording_file(const ConversionContext& context, std::int64_t recording_id, std::string_view target_format)
{
    auto format = to_lower_full(target_format);
    if (format != "mp4" && format != "mkv")
        return Error::format("Unsupported conversion format: {}", format);
    // Claimed before the row is read, so a second request is refused before it picks up a path
    // that the first is about to replace and delete.
    auto claim = RunningConversions::claim(context.running, recording_id);
    if (!claim)
        return Error::format(fmt::runtime(CONVERSION_IN_PROGRESS), recording_id);

    auto recording = KEMRA_TRY(get_recording(*context.db, recording_id));
    if (!recording)
        return Error { "Recording not found" };
    // The row's status and the recorder's own list are both asked, and either one is enough to
    // refuse. The callback may be empty, so it is tested before the call.
    if (recording->status == RecordingStatus::Recording || (context.is_recording && context.is_recording(recording_id)))
        return Error { RECORDING_IN_PROGRESS };

    fs::path input = recording->file_path;
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is refused below instead of being
    // converted and then unlinked in place of its target.
    if (::lstat(input.c_str(), &info) != 0)
        return Error::format("Recording file does not exist on disk: {}", input.string());
    if (!S_ISREG(info.st_mode))
        return Error::format("Recording file is not a regular file: {}", input.string());
    auto wanted = fs::path(input).replace_extension(format);
    if (wanted == input)
        return Error::format("Input and output formats are the same: {}", format);
    auto ffmpeg = KEMRA_TRY(context.find_ffmpeg());

    auto output = free_output_path(*context.db, input, format);
    auto part = part_path(output);
    logger()->info("[DVR Converter] Converting recording #{} from .ts to .{} ({})", recording_id, format, output.string());
    auto limit = context.timeout.value_or(remux_time_limit(static_cast<std::uintmax_t>(info.st_size)));
    // "-map 0" keeps every stream where FFmpeg would otherwise choose one per type. "-f" is needed
    // because the ".part" ending hides the container, and "-y" lets a leftover part file be
    // overwritten.
    auto run = run_ffmpeg_to_end(ffmpeg,
        { "-i", as_file_url(input), "-c", "copy", "-map", "0", "-f", container_of(format), "-y", as_file_url(part) }, limit);
    // The result has three layers: an error means FFmpeg did not start, an empty value that it ran
    // out of time, and otherwise the exit code decides.
    if (!run)
        return Error::format("Failed to spawn FFmpeg for conversion: {}", run.error().message);
    if (!run.value()) {
        discard_part(part);
        return Error::format("FFmpeg conversion did not finish within {:.1f} s and was stopped",
            std::chrono::duration<double>(limit).count());
    }
    const auto& finished = *run.value();
    if (finished.exit.code != 0) {
        discard_part(part);
        return Error::format("FFmpeg conversion exited with error: {}",
            finished.last_error_line.empty() ? std::string("unknown error") : finished.last_error_line);
    }
    auto placed = move_into_place(*context.db, input, format, part, output);
    if (!placed) {
        discard_part(part);
        return placed.release_error();
    }
    // The final name can differ from the one chosen before the run, so everything below uses the
    // returned path.
    output = placed.release_value();

    std::error_code error;
    auto length = fs::file_size(output, error);
    if (error)
        return Error::format("Failed to read converted file metadata: {}", error.message());
    if (!output.has_filename())
        return Error { "Invalid filename" };
    // Must come before the unlink: if the update fails, the function returns with the row still
    // naming the original, which still exists.
    KEMRA_TRY(update_recording_file(
        *context.db, recording_id, output.string(), output.filename().string(), static_cast<std::int64_t>(length)));

    // The row already names the new file, so a leftover original is only worth a warning.
    if (::unlink(input.c_str()) != 0)
        logger()->warn("[DVR Converter] Failed to delete original file {}: {}", input.string(), std::strerror(errno));
    else
        logger()->info("[DVR Converter] Deleted original .ts file: {}", input.string());
    logger()->info("[DVR Converter] Recording #{} successfully converted to .{}", recording_id, format);
    return {};
}

ConversionContext conversion_context(RecordingManager& manager)
{
    // Holds the manager by reference, so the context must not outlive it. Entries are keyed by
    // schedule, hence the search through the handles under the lock.
    auto is_recording = [&manager](std::int64_t recording_id) {
        std::lock_guard lock(manager.active_mutex());
        for (const auto& [schedule_id, handle] : manager.active_recordings()) {
            if (handle.recording_id == recording_id)
                return true;
        }
        return false;
    };
    return ConversionContext { manager.db(), manager.conversions(), is_recording };
}

Result<void> convert_recording_file(
    shell::AppHandle& app, const std::shared_ptr<DvrDatabase>& db, std::int64_t recording_id, std::string_view target_format)
{
    auto state = app.state<DvrState>();
    if (!state || !state->recording_manager)
        return Error { "DVR not initialized" };
    auto context = conversion_context(*state->recording_manager);
    // The caller's database replaces the recorder's; the running conversions stay shared, so
    // claims still exclude each other.
    context.db = db;
    return convert_recording_file(context, recording_id, target_format);
}

}
