/*
 * Gives button and axis kinds their names. Labels are looked up by the enumerator's position in an
 * array. Action names are chosen by kind, with the native code deciding when the kind has no
 * action of its own.
 */
#include "gamepad/button_names.h"

#include <array>

namespace kemra::gamepad {

namespace {

// Indexed by the numeric value of ButtonKind, so the order must follow the enum: LeftTrigger2 is 7
// and finds "LeftTrigger2". A new kind needs its entry at the same position here.
constexpr std::array<std::string_view, 20> BUTTON_LABELS { "South", "East", "North", "West", "C", "Z", "LeftTrigger",
    "LeftTrigger2", "RightTrigger", "RightTrigger2", "Select", "Start", "Mode", "LeftThumb", "RightThumb", "DPadUp",
    "DPadDown", "DPadLeft", "DPadRight", "Unknown" };

constexpr std::array<std::string_view, 9> AXIS_LABELS { "LeftStickX", "LeftStickY", "LeftZ", "RightStickX", "RightStickY",
    "RightZ", "DPadX", "DPadY", "Unknown" };

// Indexed by native code, not by ButtonKind: here west is 2 and north 3, while the enum has North
// before West.
constexpr std::array<std::string_view, 18> CODE_TABLE { "south", "east", "west", "north", "left_bumper", "right_bumper",
    "left_trigger", "right_trigger", "select", "start", "left_stick_click", "right_stick_click", "guide", "touchpad",
    "dpad_up", "dpad_down", "dpad_left", "dpad_right" };

}

std::string_view button_label(ButtonKind kind)
{
    return BUTTON_LABELS[static_cast<std::size_t>(kind)];
}

std::string_view axis_label(AxisKind kind)
{
    return AXIS_LABELS[static_cast<std::size_t>(kind)];
}

std::string gamepad_button_name(ButtonKind kind, std::uint8_t code)
{
    switch (kind) {
    case ButtonKind::South: return "south";
    case ButtonKind::East: return "east";
    case ButtonKind::North: return "north";
    case ButtonKind::West: return "west";
    case ButtonKind::LeftTrigger: return "left_bumper";
    case ButtonKind::LeftTrigger2: return "left_trigger";
    case ButtonKind::RightTrigger: return "right_bumper";
    case ButtonKind::RightTrigger2: return "right_trigger";
    case ButtonKind::Select: return "select";
    case ButtonKind::Start: return "start";
    case ButtonKind::Mode: return "guide";
    case ButtonKind::LeftThumb: return "left_stick_click";
    case ButtonKind::RightThumb: return "right_stick_click";
    case ButtonKind::DPadUp: return "dpad_up";
    case ButtonKind::DPadDown: return "dpad_down";
    case ButtonKind::DPadLeft: return "dpad_left";
    case ButtonKind::DPadRight: return "dpad_right";
    case ButtonKind::C:
    case ButtonKind::Z:
    case ButtonKind::Unknown: break;
    }
    // Reached only by C, Z and Unknown. Unknown with code 13 gives "touchpad", with code 18
    // "button_18".
    if (code < CODE_TABLE.size())
        return std::string(CODE_TABLE[code]);
    return "button_" + std::to_string(code);
}

}
