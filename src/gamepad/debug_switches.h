#pragma once

#include <optional>
#include <string_view>

namespace kemra::gamepad {

// A switch is on for exactly "1", or "true" in any letter case.
bool switch_value_on(std::optional<std::string_view> value);

// KEMRA_GAMEPAD_DEBUG and KEMRA_HID_DEBUG, read once per process.
bool gamepad_debug_on();
bool hid_debug_on();

}
