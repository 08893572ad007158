#include "dvr/init.h"

#include "core/log.h"
#include "dvr/cleanup/periodic_cleanup.h"
#include "dvr/dvr_state.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "shell/app_handle.h"

#include <mutex>

namespace kemra::dvr {

namespace {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::dvr");
}

// The daily TV-show refresh belongs to the TV-show tracking, which this build
// does not have yet: the step is skipped.
void start_tv_show_refresh_skipped(DvrState&)
{
    logger()->info("TVMaze background sync not available; step skipped");
}

void start_background_tasks(DvrState& state)
{
    if (state.background->started.exchange(true)) {
        logger()->info("DVR background tasks already running");
        return;
    }
    if (auto cleanup = state.cleanup_manager) {
        state.background->cleanup = std::jthread([cleanup](std::stop_token stop) { periodic_cleanup_task(*cleanup, stop); });
        logger()->info("Periodic cleanup task started (every {} hours)",
            std::chrono::duration_cast<std::chrono::hours>(CLEANUP_PERIOD).count());
        logger()->info("Cleanup task started");
    }
    start_tv_show_refresh_skipped(state);
}

}

Result<Json> init_dvr(shell::AppHandle& app, InitDvrTimings timings)
{
    auto log = logger();
    log->info("[DVR Command] init_dvr called");
    auto deadline = std::chrono::steady_clock::now() + timings.deadline;
    auto state = app.state<DvrState>();
    while (!state) {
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
    start_background_tasks(*state);
    log->info("All DVR background tasks started");
    (void)app.emit(DVR_READY_EVENT, Json(true));
    log->info("[DVR Command] init_dvr completed successfully");
    return Json(nullptr);
}

}
