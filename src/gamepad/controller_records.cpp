/*
 * Turns the controller records into the JSON payloads sent to the page, and the identifier bytes
 * into text. The field names used here are what the page receives, so renaming one changes that
 * interface.
 */
#include "gamepad/controller_records.h"

#include <cmath>

namespace kemra::gamepad {

namespace {

Json finite_or_null(float value)
{
    // JSON has no NaN or infinity, so such a stick value goes out as null.
    return std::isfinite(value) ? Json(value) : Json();
}

}

Json to_json(const GamepadInfo& info)
{
    return Json { { "id", info.id }, { "name", info.name }, { "is_connected", info.is_connected }, { "uuid", info.uuid } };
}

Json to_json(const GamepadButtonEvent& event)
{
    return Json { { "action", event.action }, { "button", event.button }, { "pressed", event.pressed },
        { "gamepad_id", event.gamepad_id }, { "gamepad_name", event.gamepad_name } };
}

Json to_json(const GamepadStickEvent& event)
{
    return Json { { "x", finite_or_null(event.x) }, { "y", finite_or_null(event.y) }, { "gamepad_id", event.gamepad_id },
        { "gamepad_name", event.gamepad_name } };
}

Json gamepad_list_json(const std::vector<GamepadInfo>& gamepads)
{
    Json list = Json::array();
    for (const auto& info : gamepads)
        list.push_back(to_json(info));
    return Json { { "gamepads", std::move(list) } };
}

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes)
{
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ", ";
        // to_string takes the byte as an integer, so 94 becomes "94" and not a character.
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

}
