#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "dvr/recorder/dvr_event.h"
#include "dvr/recorder/recording_handle.h"
#include "dvr/recorder/running_conversions.h"
#include "dvr/schedules.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kemra::dvr {

class RecorderShell;

// The waits of a recording run; tests shorten them.
struct RecorderTimings {
    std::chrono::milliseconds hls_resolve_wait { 1500 };     // an HLS hint: one wait for the page
    std::chrono::milliseconds stalker_poll_interval { 250 }; // a Stalker channel: re-read the row this often
    std::chrono::milliseconds stalker_poll_limit { 10000 };  // ... for at most this long
    std::chrono::milliseconds stream_probe_timeout { 4000 };
    std::chrono::milliseconds end_check_max { 5000 };        // the end-time step
    std::chrono::milliseconds graceful_stop_wait { 5000 };   // after "q"
    std::chrono::milliseconds reader_finish_wait { 5000 };   // stderr after FFmpeg exited
    std::chrono::milliseconds stop_kill_delay { 100 };       // stop_recording before it kills
    // A live recording whose FFmpeg ended before the end starts a new one
    // after these waits in turn (the last one repeats), at most max_restarts times.
    std::vector<std::chrono::milliseconds> restart_backoff { std::chrono::seconds(1), std::chrono::seconds(2),
        std::chrono::seconds(4), std::chrono::seconds(8) };
    int max_restarts = 10;
};

// What a finished run answers: success only for a completed recording; any
// other end is the message. A user's stop answers the cancelled outcome.
enum class RunOutcome { Completed, Cancelled, Failed };
struct RunResult {
    RunOutcome outcome = RunOutcome::Failed;
    std::string message; // empty for Completed
};
using RunFinished = std::function<void(const RunResult&)>;

// The recording subsystem's one long-lived object: where FFmpeg is, where
// recordings go by default, what is running, and the event queue to the page.
class RecordingManager {
public:
    struct Options {
        std::shared_ptr<RecorderShell> shell;
        std::shared_ptr<DvrDatabase> db;
        // None: the shell's FFmpeg finder, then the bare name "ffmpeg".
        std::optional<std::filesystem::path> ffmpeg_path;
        // None: default_recordings_folder().
        std::optional<std::filesystem::path> default_storage_dir;
        RecorderTimings timings;
        // The environment FFmpeg runs with; none: the shell's (the proxy's when it is on).
        std::optional<std::vector<std::string>> environment;
    };

    // Fails only with "Failed to get home directory". Closes rows a previous
    // process left in status recording, and starts the event emitter.
    static Result<std::shared_ptr<RecordingManager>> create(Options options);
    // Stops every run (as a user stop would) and waits for them and the emitter.
    ~RecordingManager();
    RecordingManager(const RecordingManager&) = delete;
    RecordingManager& operator=(const RecordingManager&) = delete;

    // Records one schedule on a thread of the manager; `finished` is called on
    // that thread when the run is over. FFmpeg's parent-death signal follows
    // that thread.
    void start_run(DvrSchedule schedule, RunFinished finished);
    // Records one schedule on the calling thread, start to end; a stop
    // request on `stop` ends it as a user's stop would.
    RunResult run_recording(const DvrSchedule& schedule);
    RunResult run_recording(const DvrSchedule& schedule, std::stop_token stop);

    // Asks the recording of a schedule to stop and kills FFmpeg if the
    // supervision has not taken it yet. Never fails.
    void stop_recording(std::int64_t schedule_id);
    // Stops every running recording and returns once all runs have ended.
    void stop_all();
    std::vector<ActiveRecording> list_active_recordings() const;
    bool has_active_recordings() const;

    const std::filesystem::path& ffmpeg_path() const { return m_ffmpeg_path; }
    const std::filesystem::path& default_storage_dir() const { return m_default_storage_dir; }
    const std::shared_ptr<DvrDatabase>& db() const { return m_db; }
    const std::shared_ptr<RecorderShell>& shell() const { return m_shell; }
    const RecorderTimings& timings() const { return m_timings; }
    // Waits while 100 events are queued; dropped silently once closed.
    void queue_event(DvrEvent event) { (void)m_events.send(std::move(event)); }
    // The conversions running now: the automatic one after a recording and the user's.
    const std::shared_ptr<RunningConversions>& conversions() const { return m_conversions; }

    // The map of running recordings; held only for one insert, take or remove.
    std::mutex& active_mutex() const { return m_active_mutex; }
    std::map<std::int64_t, RecordingHandle>& active_recordings() { return m_active; }

private:
    explicit RecordingManager(Options& options);
    void reap_finished_runs();

    std::shared_ptr<RecorderShell> m_shell;
    std::shared_ptr<DvrDatabase> m_db;
    std::filesystem::path m_ffmpeg_path;
    std::filesystem::path m_default_storage_dir;
    RecorderTimings m_timings;
    std::optional<std::vector<std::string>> m_environment; // none: the shell's

    mutable std::mutex m_active_mutex;
    std::map<std::int64_t, RecordingHandle> m_active;

    std::shared_ptr<RunningConversions> m_conversions = std::make_shared<RunningConversions>();
    DvrEventQueue m_events { DVR_EVENT_QUEUE_CAPACITY };
    std::jthread m_emitter;

    struct Run {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_runs_mutex;
    std::list<Run> m_runs;
};

}
