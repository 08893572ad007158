#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::gamepad {

// Our own button kinds over the controller library's. C and Z are the extra
// face buttons some pads have; Unknown covers everything without a kind.
enum class ButtonKind : std::uint8_t {
    South, East, North, West, C, Z,
    LeftTrigger, LeftTrigger2, RightTrigger, RightTrigger2,
    Select, Start, Mode, LeftThumb, RightThumb,
    DPadUp, DPadDown, DPadLeft, DPadRight,
    Unknown,
};

enum class AxisKind : std::uint8_t {
    LeftStickX, LeftStickY, LeftZ, RightStickX, RightStickY, RightZ, DPadX, DPadY, Unknown,
};

// The `button` label of a kind: "South", "LeftTrigger2", "DPadUp", "Unknown" ...
std::string_view button_label(ButtonKind kind);
std::string_view axis_label(AxisKind kind);

// The action name of a press: the kind's own, or for C, Z and Unknown the one
// of `code` in the native code table (0 "south" ... 17 "dpad_right", any other
// "button_<code>").
std::string gamepad_button_name(ButtonKind kind, std::uint8_t code);

// Where each action sits in the native code table: the code a button without
// a kind of its own reports (13 for a touchpad click).
namespace native_code {
inline constexpr std::uint8_t TOUCHPAD = 13;
// Buttons past the table (a share or capture key, back paddles).
inline constexpr std::uint8_t FIRST_EXTRA = 18;
}

}
