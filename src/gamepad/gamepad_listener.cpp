#include "gamepad/gamepad_listener.h"

namespace kemra::gamepad {

Result<void> start_gamepad_listener(shell::AppHandle&)
{
    // Not built yet: controllers are not read.
    return {};
}

void stop_gamepad_listener(shell::AppHandle&)
{
    // Nothing runs yet that would have to stop.
}

}
