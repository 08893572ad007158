#pragma once

namespace kemra::shell {
class AppHandle;
}

namespace kemra::window_state {

// Writes the main window's normal geometry and state to window_state.json and,
// unless the user turned it off, its size to the settings as the start-up
// size. Main thread; every failure is logged or ignored.
void save_window_state(shell::AppHandle& app);

}
