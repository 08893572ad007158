#pragma once

#include "dvr/database.h"
#include "dvr/recorder/running_conversions.h"
#include "dvr/schedules.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kemra::dvr {

class RecorderShell;

// What a finished recording hands to its after-recording task.
struct AfterRecordingInputs {
    DvrSchedule schedule;                 // for the second "completed" event
    std::shared_ptr<RecorderShell> shell; // events to the page
    std::filesystem::path ffmpeg_path;    // the recorder's FFmpeg
    std::string file_path;                // the output file as text
    std::string recordings_folder;        // the folder as get_storage_dir answered just before
    std::shared_ptr<DvrDatabase> db;
    std::int64_t recording_id = 0;
    // The recorder's (RecordingManager::conversions), so the user cannot start
    // a second conversion of the recording while this one runs.
    std::shared_ptr<RunningConversions> conversions;
};

// Thumbnail, then the automatic conversion the settings ask for, announced by
// a second "completed" event. Blocks until done: the recording run calls it on
// a detached thread of its own and nothing waits for it. Failures are logged.
void finish_completed_recording(AfterRecordingInputs inputs);
// Thumbnail only.
void finish_partial_recording(AfterRecordingInputs inputs);

}
