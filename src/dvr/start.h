#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

// Starts the DVR start-up task on the task runtime and returns at once; the
// task opens the database and then manages DvrState.
void start_dvr(shell::AppHandle& app);

// The start-up task itself: blocks while the pool opens its connections. On
// failure nothing is managed and the commands that need DvrState are refused.
void dvr_init_task(shell::AppHandle& app);

}
