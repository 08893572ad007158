#include "dvr/recorder/recording_manager.h"

namespace kemra::dvr {

Result<std::shared_ptr<RecordingManager>> RecordingManager::create(Options options)
{
    return std::shared_ptr<RecordingManager>(new RecordingManager(options));
}

RecordingManager::RecordingManager(Options& options)
    : m_shell(std::move(options.shell))
    , m_db(std::move(options.db))
    , m_ffmpeg_path(options.ffmpeg_path.value_or("ffmpeg"))
    , m_default_storage_dir(options.default_storage_dir.value_or(std::filesystem::path()))
    , m_timings(options.timings)
{
}

RecordingManager::~RecordingManager() = default;
void RecordingManager::start_run(DvrSchedule, RunFinished) { }
void RecordingManager::stop_recording(std::int64_t) { }
void RecordingManager::stop_all() { }
std::vector<ActiveRecording> RecordingManager::list_active_recordings() const { return {}; }
bool RecordingManager::has_active_recordings() const { return false; }
void RecordingManager::reap_finished_runs() { }

}
