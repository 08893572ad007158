#include "dvr/recorder/supervision.h"

#include "dvr/recorder/recording_manager.h"

namespace kemra::dvr {

RecordingProgress parse_recording_progress(std::string_view) { return {}; }

StderrReader::StderrReader(std::shared_ptr<ProgressCells> cells, std::int64_t recording_id)
    : m_cells(std::move(cells))
    , m_recording_id(recording_id)
    , m_sample_at(std::chrono::steady_clock::now())
{
}

void StderrReader::add(std::string_view) { }
void StderrReader::line(std::string_view) { }
std::string StderrReader::last_line() const { return "unknown error"; }

SupervisionResult supervise_recording(RecordingManager&, const SupervisionInputs&)
{
    return { "start_failed", std::string("Recording handle not found") };
}

}
