/*
 * Brings the DVR into service when the page asks for it. init_dvr polls until the managed state
 * appears, starts the scheduler under its lock, then starts the periodic tasks and emits the ready
 * event. A time-out or a scheduler that fails to start returns an error before any task or event.
 */
#include "dvr/init.h"

#include "core/log.h"
#include "dvr/cleanup/periodic_cleanup.h"
#include "dvr/dvr_state.h"
#include "dvr/logger.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "dvr/tv_show_refresh.h"
#include "shell/app_handle.h"

#include <mutex>

namespace kemra::dvr {

namespace {

// The daily TV-show refresh belongs to the TV-show module, which the
// program's set-up hands in as a starter.
void start_tv_show_refresh(shell::AppHandle& app, DvrState& state)
{
    auto starter = app.state<TvShowRefreshStarter>();
    if (!starter || !starter->start)
        return;
    if (starter->start(app, state.db))
        logger()->info("TVMaze background sync task started");
}

void start_background_tasks(shell::AppHandle& app, DvrState& state)
{
    // exchange sets the flag and answers its old value in one step, so of two calls at the same
    // time only one goes on to start the tasks.
    if (state.background->started.exchange(true)) {
        logger()->info("DVR background tasks already running");
        return;
    }
    if (auto cleanup = state.cleanup_manager) {
        // The thread holds its own share of the cleanup manager. The jthread lives in the shared
        // state, and destroying it requests a stop and joins.
        state.background->cleanup = std::jthread([cleanup](std::stop_token stop) { periodic_cleanup_task(*cleanup, stop); });
        logger()->info("Periodic cleanup task started (every {} hours)",
            std::chrono::duration_cast<std::chrono::hours>(CLEANUP_PERIOD).count());
        logger()->info("Cleanup task started");
    }
    start_tv_show_refresh(app, state);
}

}

Result<Json> init_dvr(shell::AppHandle& app, InitDvrTimings timings)
{
    auto log = logger();
    log->info("[DVR Command] init_dvr called");
    auto deadline = std::chrono::steady_clock::now() + timings.deadline;
    auto state = app.state<DvrState>();
    while (!state) {
        // Checked before each sleep, so the state is looked up at least once, and with the default
        // 40 s and 100 ms at most about 400 times.
        if (std::chrono::steady_clock::now() >= deadline)
            return Error { "DVR failed to initialize in time" };
        shell::TaskRuntime::sleep(timings.poll);
        state = app.state<DvrState>();
    }

    log->info("Starting DVR background tasks...");
    {
        std::unique_lock lock(*state->scheduler_lock);
        if (auto started = state->scheduler->start(); !started)
            return Error::format("Failed to start DVR: {}", started.error().message);
    }
    log->info("Scheduler started");
    start_background_tasks(app, *state);
    log->info("All DVR background tasks started");
    (void)app.emit(DVR_READY_EVENT, Json(true));
    log->info("[DVR Command] init_dvr completed successfully");
    return Json(nullptr);
}

}
