#include "dvr/shutdown.h"

#include "core/log.h"
#include "dvr/dvr_state.h"
#include "shell/app_handle.h"

namespace kemra::dvr {

void checkpoint_db_on_close(shell::AppHandle& app, std::chrono::milliseconds bound)
{
    auto state = app.state<DvrState>();
    if (!state || !state->db)
        return;
    if (auto done = state->db->wal_checkpoint(bound); !done)
        log::logger("kemra::dvr")->warn("[DB] WAL checkpoint on close failed: {}", done.error().message);
}

bool recording_in_progress(shell::AppHandle&)
{
    // The recorder that would hold running recordings does not exist yet.
    return false;
}

void dvr_system_stop(shell::AppHandle& app)
{
    if (!app.state<DvrState>())
        return;
    auto logger = log::logger("kemra::dvr");
    logger->info("Stopping DVR system...");
    logger->info("DVR system stopped");
}

}
