#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "dvr/recorder/running_conversions.h"
#include "dvr/ffmpeg_child.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string_view>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

class RecordingManager;

inline constexpr const char* CONVERSION_IN_PROGRESS = "Conversion already running for recording {}";
inline constexpr const char* RECORDING_IN_PROGRESS = "Recording is still in progress";

// What one conversion needs besides the recording.
struct ConversionContext {
    std::shared_ptr<DvrDatabase> db;
    std::shared_ptr<RunningConversions> running;
    // Whether a recording run still writes the recording.
    std::function<bool(std::int64_t)> is_recording;
    FfmpegFinder find_ffmpeg = shell_ffmpeg_finder();
    // How long FFmpeg may take before it is killed; none: scaled to the recording's size.
    std::optional<std::chrono::milliseconds> timeout;
};

// Remuxes a recording (stream copy) into "mp4" or "mkv" (any letter case),
// points its row at the new file and deletes the old one. The new file gets the
// recording's stem with the format's extension, or the first free `_n` name
// when that is taken; it appears only once FFmpeg has succeeded. An FFmpeg
// that overruns its time is killed and the conversion fails.
Result<void> convert_recording_file(const ConversionContext& context, std::int64_t recording_id, std::string_view target_format);

// The recorder's database and running conversions; a recording it still
// writes is refused. FFmpeg comes from the shell's finder.
ConversionContext conversion_context(RecordingManager& manager);

// The same with the recorder of the DVR state the application manages.
Result<void> convert_recording_file(
    shell::AppHandle& app, const std::shared_ptr<DvrDatabase>& db, std::int64_t recording_id, std::string_view target_format);

}
