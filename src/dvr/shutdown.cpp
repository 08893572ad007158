/*
 * Winds the DVR down when the program closes and tells whether a recording is still running. The
 * functions that take the app handle look up the managed DvrState and cope with its absence. The
 * stop itself goes in a fixed order: scheduler first, then the recordings, then the wait for their
 * tasks, and last the schedule statuses.
 */
#include "dvr/shutdown.h"

#include "core/log.h"
#include "dvr/dvr_state.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "shell/app_handle.h"

#include <mutex>
#include <thread>

namespace kemra::dvr {

void checkpoint_db_on_close(shell::AppHandle& app, std::chrono::milliseconds bound)
{
    auto state = app.state<DvrState>();
    if (!state || !state->db)
        return;
    if (auto done = state->db->wal_checkpoint(bound); !done)
        log::logger("kemra::dvr")->warn("[DB] WAL checkpoint on close failed: {}", done.error().message);
}

bool recording_in_progress(shell::AppHandle& app)
{
    auto state = app.state<DvrState>();
    return state && state->scheduler && !state->scheduler->recorder()->active_schedule_ids().empty();
}

void dvr_system_stop(DvrState& state, std::chrono::milliseconds bound)
{
    auto logger = log::logger("kemra::dvr");
    logger->info("Stopping DVR system...");
    if (!state.scheduler) {
        logger->info("DVR system stopped");
        return;
    }
    {
        // The lock covers only the scheduler's stop and is released before the long wait for
        // recordings below.
        std::unique_lock lock(*state.scheduler_lock);
        state.scheduler->stop();
    }
    state.scheduler->mark_quitting();
    const auto& recorder = state.scheduler->recorder();
    // Taken once, so the requests, the wait and the marking work on the same schedules even when
    // some leave the active set meanwhile.
    auto ids = recorder->active_schedule_ids();
    logger->info("Stopping {} active recordings", ids.size());
    {
        // Each stop may wait a moment before it kills FFmpeg: all at once.
        std::vector<std::jthread> stops;
        // The id is captured by value because the loop variable changes; the recorder reference
        // outlives the threads, which are joined when this block ends.
        for (auto id : ids)
            stops.emplace_back([&recorder, id] { recorder->request_stop(id); });
    }
    // The bound counts from here, after the stop requests have returned, so their time comes on
    // top of it.
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (auto id : state.scheduler->wait_for_tasks(ids, deadline))
        logger->warn("Recording of schedule {} did not end within {} ms", id, bound.count());
    for (auto id : ids) {
        // A recording that ended by itself meanwhile keeps the status it ended with.
        if (auto marked = change_schedule_status(*state.db, id, ScheduleStatus::Recording, ScheduleStatus::Canceled); !marked)
            logger->warn("Failed to mark schedule {} canceled: {}", id, marked.error().message);
    }
    logger->info("DVR system stopped");
}

void dvr_system_stop(shell::AppHandle& app)
{
    if (auto state = app.state<DvrState>())
        dvr_system_stop(*state);
}

}
