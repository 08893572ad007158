#pragma once

#include "core/result.h"
#include "dvr/recorder/recording_manager.h"

#include <memory>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

struct DvrState;

// Starts the DVR start-up task on the task runtime and returns at once; the
// task opens the database and then manages DvrState.
void start_dvr(shell::AppHandle& app);

// The start-up task itself: blocks while the pool opens its connections. On
// failure nothing is managed and the commands that need DvrState are refused.
void dvr_init_task(shell::AppHandle& app);

// Everything of the DVR around an open database: the recording manager (built
// from `recorder`, its database set here) and the stopped scheduler.
// Schedules an earlier run left recording are marked failed, and the files it
// left half-written in the recordings folders are removed.
Result<std::shared_ptr<DvrState>> build_dvr_state(std::shared_ptr<DvrDatabase> database, RecordingManager::Options recorder);

}
