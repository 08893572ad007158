#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::app {

// Starts the DVR: its database (owner of the one connection pool on kemra.db),
// recording manager, clean-up manager and scheduler, then hands DvrState to
// the shell. Runs as a task; nothing waits for it.
void dvr_init_task(shell::AppHandle& app);

}
