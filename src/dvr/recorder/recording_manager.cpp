/*
 * Owns the recording threads, the map of running recordings and the thread that emits events.
 * start_run puts each schedule on a thread of its own, which calls run_recording and then the
 * caller's callback; stop_recording reaches a run through its handle in the map, stop_all through
 * the thread's stop token. Two mutexes split the state: one guards the handles, the other the list
 * of threads. Shutdown has an order: the runs end first, then the event queue closes, then the
 * emitter drains it and is joined.
 */
#include "dvr/recorder/recording_manager.h"

#include "core/log.h"
#include "db/statement.h"
#include "dvr/logger.h"
#include "dvr/recorder/command_line.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/recorder/recordings_folder.h"
#include "dvr/recordings.h"
#include "tools/tool_finders.h"

#include <fmt/std.h>

#include <signal.h>

#include <limits>
#include <system_error>
#include <thread>

namespace kemra::dvr {

namespace {

// Rows a previous process left in status recording: it ended while FFmpeg
// ran, so whatever reached the file is all there is.
void close_interrupted_recordings(const DvrDatabase& database)
{
    // The rows are collected first and updated afterwards, so no update runs while the SELECT is
    // still stepping over the same table.
    std::vector<std::pair<std::int64_t, std::string>> open;
    {
        auto connection = database.get_connection();
        if (!connection)
            return;
        auto statement = db::Statement::prepare(
            connection.value().handle(), "SELECT id, file_path FROM dvr_recordings WHERE status = 'recording'");
        if (!statement)
            return;
        while (true) {
            // A failed step ends the list just as the last row does; the rows read up to then are
            // still closed.
            auto row = statement.value().step();
            if (!row || !row.value())
                break;
            open.emplace_back(statement.value().column_int64(0), statement.value().column_text(1));
        }
    }
    for (const auto& [id, path] : open) {
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        // A file that is missing or unreadable counts as 0 bytes and makes the recording failed; a
        // single byte already makes it partial.
        std::int64_t bytes = error ? 0 : static_cast<std::int64_t>(size);
        auto status = bytes > 0 ? RecordingStatus::Partial : RecordingStatus::Failed;
        if (auto written = update_recording_status(database, id, status, bytes, std::string("Recording interrupted"),
                std::string(stop_reason::FFMPEG_ERROR));
            !written)
            logger()->error("[DVR Recorder] Could not close interrupted recording #{}: {}", id, written.error().message);
        else
            logger()->info("[DVR Recorder] Recording #{} was interrupted; marked {}", id, recording_status_text(status));
    }
}

}

Result<std::shared_ptr<RecordingManager>> RecordingManager::create(Options options)
{
    if (!options.ffmpeg_path) {
        auto found = tools::resolve_ffmpeg_path();
        if (found) {
            logger()->info("Using FFmpeg: {:?}", found.value());
            options.ffmpeg_path = found.release_value();
        } else {
            logger()->debug("[RecordingManager] WARNING: FFmpeg not found: {}", found.error().message);
            logger()->debug("[RecordingManager] Recording functionality will be disabled");
            // The manager is created even without FFmpeg; run_recording checks again and fails
            // each run until it can be started.
            options.ffmpeg_path = "ffmpeg";
        }
    }
    if (!options.default_storage_dir)
        options.default_storage_dir = KEMRA_TRY(default_recordings_folder());
    logger()->info("Default storage: {:?}", *options.default_storage_dir);
    // Failing to make the folder is only logged, because run_recording creates the folder it uses
    // again.
    if (ffmpeg_available(*options.ffmpeg_path)) {
        std::error_code error;
        std::filesystem::create_directories(*options.default_storage_dir, error);
        if (error)
            logger()->debug("[RecordingManager] WARNING: Could not create storage directory: {}", error.message());
    }
    // This has to happen before the first run starts: the query takes every row in status
    // recording and would close a live one too.
    if (options.db)
        close_interrupted_recordings(*options.db);
    return std::shared_ptr<RecordingManager>(new RecordingManager(options));
}

// Both optional paths are dereferenced here, so they must hold a value; create() fills them in
// beforehand.
RecordingManager::RecordingManager(Options& options)
    : m_shell(std::move(options.shell))
    , m_db(std::move(options.db))
    , m_ffmpeg_path(std::move(*options.ffmpeg_path))
    , m_default_storage_dir(std::move(*options.default_storage_dir))
    , m_timings(options.timings)
    , m_environment(std::move(options.environment))
{
    // Started in the body, once the shell and the queue it uses are constructed. The queue is
    // declared before the thread, so it is destroyed only after the thread has been joined.
    m_emitter = std::jthread([this] { emit_dvr_events(m_events, *m_shell); });
}

RecordingManager::~RecordingManager()
{
    // The runs still queue their last events while they stop. Closing the queue first would drop
    // those events, and never closing it would leave the emitter's join waiting.
    stop_all();
    m_events.close_sender();
}

void RecordingManager::reap_finished_runs()
{
    std::lock_guard lock(m_runs_mutex);
    // Removing a run joins its thread, which is brief because done is the last thing the thread
    // sets. It is set after the callback has returned, so a callback that calls start_run cannot
    // make its thread join itself.
    m_runs.remove_if([](const Run& run) { return run.done->load(); });
}

void RecordingManager::start_run(DvrSchedule schedule, RunFinished finished)
{
    reap_finished_runs();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Held until the thread is assigned, so stop_all never meets an entry whose thread has not
    // been set yet.
    std::lock_guard lock(m_runs_mutex);
    auto& run = m_runs.emplace_back();
    run.done = done;
    run.thread = std::jthread([this, schedule = std::move(schedule), finished = std::move(finished), done](std::stop_token stop) {
        auto result = run_recording(schedule, stop);
        if (finished)
            finished(result);
        *done = true;
    });
}

RunResult RecordingManager::run_recording(const DvrSchedule& schedule)
{
    // A default token can never be triggered; stop_recording still reaches such a run through its
    // handle.
    return run_recording(schedule, std::stop_token());
}

void RecordingManager::stop_recording(std::int64_t schedule_id)
{
    logger()->debug("[DVR Recorder] stop_recording called for schedule {}", schedule_id);
    logger()->info("Stopping recording for schedule {}", schedule_id);
    std::shared_ptr<StopSender> stop;
    {
        std::lock_guard lock(m_active_mutex);
        std::vector<std::int64_t> ids;
        for (const auto& [id, handle] : m_active)
            ids.push_back(id);
        logger()->debug("[DVR Recorder] Active recordings: [{}]", fmt::join(ids, ", "));
        if (auto found = m_active.find(schedule_id); found != m_active.end())
            stop = found->second.stop_tx;
    }
    if (!stop) {
        logger()->debug("[DVR Recorder] No active recording found for schedule {}", schedule_id);
        logger()->info("No active recording found for schedule {}", schedule_id);
        return;
    }
    logger()->debug("[DVR Recorder] Found recording, sending cancellation signal");
    logger()->info("Sending cancellation signal for schedule {}", schedule_id);
    // Sent without the map's mutex, which the run itself needs to take or remove its handle.
    stop->send();
    std::this_thread::sleep_for(m_timings.stop_kill_delay);
    std::unique_ptr<platform::PipedChild> process;
    {
        std::lock_guard lock(m_active_mutex);
        // After the short delay, whoever moves the process out of the handle under the lock owns
        // it. An empty pointer means the supervision has it and ends FFmpeg itself.
        if (auto found = m_active.find(schedule_id); found != m_active.end())
            process = std::move(found->second.process);
    }
    if (!process) {
        logger()->debug("[DVR Recorder] Process already taken (likely already stopped)");
        return;
    }
    logger()->debug("[DVR Recorder] Killing FFmpeg process directly");
    if (process->signal(SIGKILL))
        (void)process->wait(std::nullopt);
    logger()->info("Killed FFmpeg process for schedule {}", schedule_id);
}

void RecordingManager::stop_all()
{
    {
        // All runs are asked first and joined afterwards, so they wind down side by side: three
        // that need 5 s each take about 5 s, not 15.
        std::lock_guard lock(m_runs_mutex);
        for (auto& run : m_runs)
            run.thread.request_stop();
    }
    std::list<Run> runs;
    {
        std::lock_guard lock(m_runs_mutex);
        // The list is swapped out so that the joins happen without the mutex; a callback that
        // calls start_run meanwhile needs it.
        runs.swap(m_runs);
    }
    runs.clear(); // joins each run once it has ended
}

std::vector<ActiveRecording> RecordingManager::list_active_recordings() const
{
    std::vector<ActiveRecording> list;
    std::lock_guard lock(m_active_mutex);
    auto now = std::chrono::steady_clock::now();
    for (const auto& [id, handle] : m_active) {
        ActiveRecording record;
        record.schedule_id = handle.schedule.id;
        record.recording_id = handle.recording_id;
        record.channel_name = handle.schedule.channel_name;
        record.program_title = handle.schedule.program_title;
        auto elapsed = now - handle.started_at;
        record.elapsed_seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        record.scheduled_duration = handle.schedule.scheduled_end - handle.schedule.scheduled_start;
        record.file_path = handle.file_path.string();
        // The cells are read one by one while FFmpeg's reader may be writing, so the three values
        // can stem from slightly different moments.
        record.progress_seconds = handle.progress->seconds;
        record.progress_bytes = handle.progress->bytes;
        record.speed_bytes = handle.progress->speed_bytes;
        // Without a reported speed the average stands in: 50,000,000 bytes after 100 s give
        // 500,000 bytes per second.
        if (record.speed_bytes == 0) {
            double seconds = std::chrono::duration<double>(elapsed).count();
            if (record.progress_bytes != 0 && seconds > 0) {
                double rate = static_cast<double>(record.progress_bytes) / seconds;
                // As a double the limit rounds to 2^64, and converting a value that large to the
                // integer type is undefined, so it is capped.
                record.speed_bytes = rate >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                    : static_cast<std::uint64_t>(rate);
            }
        }
        list.push_back(std::move(record));
    }
    return list;
}

bool RecordingManager::has_active_recordings() const
{
    std::lock_guard lock(m_active_mutex);
    return !m_active.empty();
}

}
