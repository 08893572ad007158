#pragma once

#include "core/unique_fd.h"
#include "dvr/recorder/recording_handle.h"
#include "dvr/schedules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::dvr {

class RecordingManager;

// FFmpeg's standard error as the supervision keeps it: at most the last
// 64 KiB of lines, each masked and followed by "\n".
inline constexpr std::size_t STDERR_KEEP_BYTES = 64 * 1024;

struct RecordingProgress {
    std::optional<double> seconds;
    std::optional<std::uint64_t> bytes;
};
// The "time=" and "size=" values of one FFmpeg progress line ("N/A": none).
RecordingProgress parse_recording_progress(std::string_view line);

// Splits FFmpeg's standard error into lines, masks their URLs, updates the
// progress cells and keeps the tail of the text. Fed by the poll loop.
class StderrReader {
public:
    // The cells show the whole recording: what earlier parts of it wrote
    // (`seconds_before`, `bytes_before`) plus this FFmpeg's progress.
    StderrReader(std::shared_ptr<ProgressCells> cells, std::int64_t recording_id, double seconds_before = 0,
        std::uint64_t bytes_before = 0);
    void add(std::string_view bytes);
    // Lines kept so far; the last one without a line break is not among them.
    const std::string& text() const { return m_text; }
    // The last kept line, or "unknown error" when there is none.
    std::string last_line() const;
    // The media seconds this FFmpeg last reported.
    double seconds() const { return m_seconds; }

private:
    void line(std::string_view bytes);

    std::shared_ptr<ProgressCells> m_cells;
    std::int64_t m_recording_id;
    double m_seconds_before;
    std::uint64_t m_bytes_before;
    double m_seconds = 0;
    std::string m_current;
    std::string m_text;
    std::chrono::steady_clock::time_point m_sample_at;
    std::uint64_t m_sample_bytes = 0;
};

struct SupervisionResult {
    std::string_view stop_reason;
    std::optional<std::string> error;
    std::int64_t end_time = 0;  // the end, Unix seconds, as the loop last knew it
    double media_seconds = 0;   // what this FFmpeg last reported
};

struct SupervisionInputs {
    const DvrSchedule& schedule;
    std::int64_t recording_id = 0;
    std::int64_t duration = 0;
    bool open_ended = false;
    std::shared_ptr<StopSignal> stop;
    std::shared_ptr<ProgressCells> progress;
    // What earlier FFmpeg runs of the same recording reported.
    double seconds_before = 0;
    std::uint64_t bytes_before = 0;
};

// Takes FFmpeg out of the schedule's handle and waits for the first of: its
// exit, the stop signal or a cancel stored in the schedule, the end time
// (both re-read from the schedule at most every few seconds). Stops it with
// "q", else kills it. Writes no row.
SupervisionResult supervise_recording(RecordingManager& manager, const SupervisionInputs& inputs);

}
