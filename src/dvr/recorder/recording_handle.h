#pragma once

#include "dvr/recorder/stop_signal.h"
#include "dvr/schedules.h"
#include "platform/child_process.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kemra::dvr {

// The progress FFmpeg last reported; written by the stderr reader only.
struct ProgressCells {
    std::atomic<double> seconds { 0.0 };
    std::atomic<std::uint64_t> bytes { 0 };
    std::atomic<std::uint64_t> speed_bytes { 0 };
};

// One running recording, stored under its schedule id while FFmpeg runs.
struct RecordingHandle {
    DvrSchedule schedule;
    // Taken by the supervision right after the handle is stored.
    std::unique_ptr<platform::PipedChild> process;
    std::filesystem::path file_path;
    std::chrono::steady_clock::time_point started_at;
    std::shared_ptr<StopSender> stop_tx;
    std::shared_ptr<ProgressCells> progress;
    std::int64_t recording_id = 0;
};

// A running recording as the page sees it.
struct ActiveRecording {
    std::int64_t schedule_id = 0;
    std::int64_t recording_id = 0;
    std::string channel_name;
    std::string program_title;
    std::int64_t elapsed_seconds = 0;
    std::int64_t scheduled_duration = 0; // end - start, without the paddings
    std::string file_path;
    double progress_seconds = 0.0;
    std::uint64_t progress_bytes = 0;
    std::uint64_t speed_bytes = 0; // the average rate when FFmpeg reported none

    bool operator==(const ActiveRecording&) const = default;
};

// The ten keys in order; a progress that is not finite as null.
Json active_recording_to_json(const ActiveRecording& recording);

}
