#include "gamepad/gamepad_listener.h"

namespace kemra::gamepad {

Result<void> start_gamepad_listener(shell::AppHandle&)
{
    // Not built yet: controllers are not read.
    return {};
}

}
