#include "window_state/restore_window_state.h"

namespace kemra::window_state {

void restore_window_state(shell::AppHandle&)
{
    // Not built yet: the window keeps the size the shell gives it.
}

}
