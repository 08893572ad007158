#include "raw_hid_gamepad/raw_hid_listener.h"

namespace kemra::raw_hid_gamepad {

Result<void> start_raw_hid_gamepad(shell::AppHandle&)
{
    // Not built yet: HID controllers are not read.
    return {};
}

void stop_raw_hid_gamepad(shell::AppHandle&)
{
    // Nothing runs yet that would have to stop.
}

}
