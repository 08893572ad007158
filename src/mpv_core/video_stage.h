#pragma once

#include "mpv_core/video_surface.h"

#include <gtk/gtk.h>

namespace kemra::mpv_core {

// The overlay in the main window's video slot whose children sit at the
// rectangle their placement asks for, without ever growing the window.
// Main thread only.
GtkOverlay* video_stage(shell::ShellWindow& window);

// Where a child of the stage sits; the placement must outlive the child.
void set_stage_placement(GtkWidget* child, VideoPlacement* placement);

}
