#pragma once

#include "shell/dispatcher.h"

#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_canvas {

// The six multiview_canvas_* page commands.
std::vector<shell::CommandBinding> commands();

// Stops every viewer; for the application's exit, on any thread.
void stop_all_slots(shell::AppHandle& app);

}
