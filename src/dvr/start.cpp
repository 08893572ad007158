/*
 * Brings the DVR up in the background when the program starts. start_dvr hands dvr_init_task to
 * the runtime; the task opens the database, lets build_dvr_state assemble the managers and the
 * scheduler around it, and then hands the finished state to the app. The parts share one database
 * pointer, and the recording manager comes first because the cleanup manager and the scheduler are
 * built from it. A failure to open the database or create the recording manager is logged and ends
 * the task with nothing managed.
 */
#include "dvr/start.h"

#include "core/log.h"
#include "dvr/cleanup/cleanup_manager.h"
#include "dvr/cleanup/leftover_parts.h"
#include "dvr/recorder/recordings_folder.h"
#include "dvr/dvr_state.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/scheduler/scheduler.h"
#include "dvr/recorder/recorder_shell.h"
#include "dvr/scheduler/manager_recorder.h"
#include "shell/app_handle.h"

namespace kemra::dvr {

namespace {

void report_failure(spdlog::logger& logger, const Error& error)
{
    logger.error("[DVR Setup] WARNING: Failed to initialize full DVR: {}", error.message);
    logger.error("[DVR Setup] DVR features (recording) will be unavailable.");
    logger.error("[DVR Setup] Bulk sync operations may also be affected.");
}

}

void start_dvr(shell::AppHandle& app)
{
    // The task holds the app by reference and may run after this function has returned, so the
    // handle must outlive it.
    app.runtime().spawn([&app] { dvr_init_task(app); });
}

// Creating the recording manager is the one step whose error is returned. The caller gets a
// complete state that the app cannot look up until it is managed.
Result<std::shared_ptr<DvrState>> build_dvr_state(std::shared_ptr<DvrDatabase> database, RecordingManager::Options recorder)
{
    auto logger = log::logger("kemra::dvr");
    logger->debug("[DVR State] Creating RecordingManager...");
    // Replaces whatever database the caller put into the options, and has to happen before they
    // are moved into create.
    recorder.db = database;
    auto manager = RecordingManager::create(std::move(recorder));
    if (!manager) {
        logger->debug("[DVR State] ERROR: Failed to create RecordingManager: {}", manager.error().message);
        return manager.release_error();
    }
    logger->debug("[DVR State] RecordingManager created successfully");
    logger->info("Recording manager initialized");

    auto state = std::make_shared<DvrState>();
    state->db = database;
    state->recording_manager = manager.release_value();
    logger->debug("[DVR State] Creating CleanupManager...");
    state->cleanup_manager = std::make_shared<CleanupManager>(CleanupManager { database, state->recording_manager->default_storage_dir() });
    logger->debug("[DVR State] CleanupManager created successfully");
    logger->info("Cleanup manager initialized");
    logger->debug("[DVR State] Creating Scheduler...");
    // The scheduler is built but not started here, so the two recovery steps below run before it
    // can begin a recording.
    state->scheduler = std::make_shared<Scheduler>(database, manager_recorder(state->recording_manager));
    logger->debug("[DVR State] Scheduler created successfully");
    logger->info("Scheduler initialized");

    // Nothing of this process writes into the recordings folders yet: an
    // unfinished conversion or join there was cut off when the program last ended.
    remove_leftover_parts(recordings_folders(*database, state->recording_manager->default_storage_dir()));

    // No recording of this process runs yet: a schedule still marked
    // recording was cut off when the program last ended.
    if (auto recovered = fail_stale_recordings(*database, database->now()); !recovered)
        logger->error("Failed to check schedules left recording: {}", recovered.error().message);
    // Also reached when the check for stale schedules failed: that error is logged and the DVR
    // still comes up.
    logger->info("DVR system initialized successfully");
    return state;
}

void dvr_init_task(shell::AppHandle& app)
{
    auto logger = log::logger("kemra::dvr");
    logger->info("[DVR Setup] Starting DVR initialization...");
    logger->debug("[DVR State] Initializing DVR system...");
    logger->info("Initializing DVR system...");
    logger->debug("[DVR State] Creating DvrDatabase...");
    auto database = DvrDatabase::open(app);
    if (!database) {
        logger->error("[DVR State] ERROR: Failed to create DvrDatabase: {}", database.error().message);
        report_failure(*logger, database.error());
        return;
    }
    logger->debug("[DVR State] DVR database created successfully");
    logger->info("DVR database initialized");

    RecordingManager::Options recorder;
    // Only the shell is filled in here; build_dvr_state adds the database.
    recorder.shell = app_recorder_shell(app);
    auto state = build_dvr_state(database.release_value(), std::move(recorder));
    if (!state) {
        report_failure(*logger, state.error());
        return;
    }
    logger->info("[DVR Setup] System initialized successfully, managing state...");
    // Handing the state over last means that a lookup of DvrState, such as the ones at shutdown,
    // finds either nothing or a fully built state.
    if (!app.manage(state.release_value())) {
        logger->warn("[DVR Setup] A DVR state was already managed; this one is dropped");
        return;
    }
    logger->info("[DVR Setup] State managed successfully");
}

}
