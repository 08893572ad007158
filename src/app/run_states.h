#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::app {

// The state objects the shell holds before setup runs, each in its empty form:
// the sidecar engine, the in-process player, audio capture, the Cast manager.
void manage_run_states(shell::AppHandle& app);

}
