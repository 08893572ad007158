/*
 * Does the follow-up work on a recording once it has ended. Both entry points take a thumbnail
 * first; a completed recording may then be converted to the format named in the settings and, if
 * that worked, announced through the shell, while a partial one stops at the thumbnail. Failures
 * are logged and not returned, so a failed thumbnail does not hold back the conversion.
 */
#include "dvr/recorder/after_recording.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "dvr/logger.h"
#include "dvr/recorder/convert_recording.h"
#include "dvr/recorder/dvr_event.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recordings.h"
#include "dvr/settings.h"
#include "dvr/thumbnail/thumbnail.h"

namespace kemra::dvr {

namespace {

FfmpegFinder finder_of(const AfterRecordingInputs& inputs)
{
    return inputs.ffmpeg_path.empty() ? shell_ffmpeg_finder() : ffmpeg_at(inputs.ffmpeg_path);
}

// The log texts of one kind of recording.
struct ThumbnailTexts {
    // These texts are formatted at run time, so their placeholders must match the calls in
    // take_thumbnail: the error message here, the recording id in the second, the id and then the
    // message in the third.
    const char* store_failed;
    const char* none;
    const char* failed;
};

constexpr ThumbnailTexts COMPLETED_TEXTS {
    "Failed to update thumbnail path in database: {}",
    "Thumbnail generation returned None for recording {}",
    "Thumbnail generation failed for recording {}: {}",
};

constexpr ThumbnailTexts PARTIAL_TEXTS {
    "Failed to update thumbnail path for partial recording: {}",
    "Thumbnail generation returned None for partial recording {}",
    "Thumbnail generation failed for partial recording {}: {}",
};

void take_thumbnail(const AfterRecordingInputs& inputs, const ThumbnailTexts& texts)
{
    auto thumbnail = generate_thumbnail(inputs.file_path, inputs.recordings_folder, inputs.recording_id,
        ThumbnailOptions { finder_of(inputs), std::nullopt });
    if (!thumbnail) {
        logger()->error(fmt::runtime(texts.failed), inputs.recording_id, thumbnail.error().message);
        return;
    }
    if (!thumbnail.value()) {
        logger()->warn(fmt::runtime(texts.none), inputs.recording_id);
        return;
    }
    auto text = thumbnail.value()->string();
    // A path may hold bytes that are not UTF-8; an empty text is then passed on in its place.
    auto stored = update_thumbnail_path(*inputs.db, inputs.recording_id, is_valid_utf8(text) ? text : std::string());
    if (!stored)
        logger()->error(fmt::runtime(texts.store_failed), stored.error().message);
}

}

void finish_completed_recording(AfterRecordingInputs inputs)
{
    take_thumbnail(inputs, COMPLETED_TEXTS);

    // Unreadable settings convert nothing: the defaults say "none".
    auto settings = get_settings(*inputs.db);
    // Lower-cased first, so a stored MP4 passes the test below and the converter is given mp4.
    auto format = to_lower_full(settings ? settings.value().auto_convert_format : DvrSettings {}.auto_convert_format);
    if (format != "mp4" && format != "mkv")
        return;
    logger()->info("[DVR Recorder] Auto converting completed recording #{} to {}", inputs.recording_id, format);
    // When no conversions object was handed in, a fresh one is made that no other caller shares.
    ConversionContext context {
        inputs.db,
        inputs.conversions ? inputs.conversions : std::make_shared<RunningConversions>(),
        {},
        finder_of(inputs),
    };
    auto converted = convert_recording_file(context, inputs.recording_id, format);
    if (!converted) {
        logger()->error("[DVR Recorder] Auto conversion failed for recording #{}: {}", inputs.recording_id, converted.error().message);
        return;
    }
    // Reached only after a conversion that succeeded; with no format to convert to, or after a
    // failure, the function has already returned.
    if (inputs.shell)
        (void)inputs.shell->emit(DVR_EVENT, dvr_event_to_json(DvrEvent::completed(inputs.schedule, inputs.recording_id)));
}

void finish_partial_recording(AfterRecordingInputs inputs)
{
    take_thumbnail(inputs, PARTIAL_TEXTS);
}

}
