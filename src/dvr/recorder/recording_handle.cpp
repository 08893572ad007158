/*
 * Turns the snapshot of a running recording into the JSON object handed to the page.
 */
#include "dvr/recorder/recording_handle.h"

#include <cmath>

namespace kemra::dvr {

Json active_recording_to_json(const ActiveRecording& recording)
{
    Json json = Json::object();
    json["schedule_id"] = recording.schedule_id;
    json["recording_id"] = recording.recording_id;
    json["channel_name"] = recording.channel_name;
    json["program_title"] = recording.program_title;
    json["elapsed_seconds"] = recording.elapsed_seconds;
    json["scheduled_duration"] = recording.scheduled_duration;
    json["file_path"] = recording.file_path;
    // JSON has no NaN or infinity, so a progress that is either goes out as null; the other
    // numbers are integers and need no such check.
    json["progress_seconds"] = std::isfinite(recording.progress_seconds) ? Json(recording.progress_seconds) : Json(nullptr);
    json["progress_bytes"] = recording.progress_bytes;
    json["speed_bytes"] = recording.speed_bytes;
    return json;
}

}
