#include "dvr/start.h"

#include "core/log.h"
#include "dvr/dvr_state.h"
#include "shell/app_handle.h"

namespace kemra::dvr {

void start_dvr(shell::AppHandle& app)
{
    app.runtime().spawn([&app] { dvr_init_task(app); });
}

void dvr_init_task(shell::AppHandle& app)
{
    auto logger = log::logger("kemra::dvr");
    logger->info("[DVR Setup] Starting DVR initialization...");
    logger->info("Initializing DVR system...");
    logger->debug("[DVR State] Creating DvrDatabase...");
    auto database = DvrDatabase::open(app);
    if (!database) {
        logger->error("[DVR State] ERROR: Failed to create DvrDatabase: {}", database.error().message);
        logger->error("[DVR Setup] WARNING: Failed to initialize full DVR: {}", database.error().message);
        logger->error("[DVR Setup] DVR features (recording) will be unavailable.");
        logger->error("[DVR Setup] Bulk sync operations may also be affected.");
        return;
    }
    logger->info("DVR database initialized");

    auto state = std::make_shared<DvrState>();
    state->db = database.release_value();
    logger->info("DVR system initialized successfully");
    logger->info("[DVR Setup] System initialized successfully, managing state...");
    if (!app.manage(state)) {
        logger->warn("[DVR Setup] A DVR state was already managed; this one is dropped");
        return;
    }
    logger->info("[DVR Setup] State managed successfully");
}

}
