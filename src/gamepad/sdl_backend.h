#pragma once

#include "gamepad/controller_backend.h"

namespace kemra::gamepad {

// SDL2's game controller API without video: SIGINT and SIGTERM stay the
// program's own (no signal handlers), and SDL's own HID drivers stay off so
// that Sony pads reach it only through the kernel's input devices. Pads with a
// mapping are read as game controllers; others as plain joysticks (hat as
// d-pad axes, buttons by index). The backend owns SDL's initialisation: make
// one at a time, on the thread that then uses it.
Result<std::unique_ptr<ControllerBackend>> make_sdl_backend();

}
