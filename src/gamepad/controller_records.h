#pragma once

#include "core/json.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::gamepad {

// Raises a named event to the page; failures are ignored by every caller.
using EmitEvent = std::function<void(std::string_view event, const Json& payload)>;

inline constexpr const char* BUTTON_EVENT = "kemra://gamepad";
inline constexpr const char* STATUS_EVENT = "kemra://gamepad-status";
inline constexpr const char* STICK_EVENT = "kemra://gamepad-stick";

// One connected controller.
struct GamepadInfo {
    std::uint64_t id { 0 };
    std::string name;
    bool is_connected { true };
    std::string uuid;
};

struct GamepadButtonEvent {
    std::string action;
    std::string button;
    bool pressed { false };
    std::uint64_t gamepad_id { 0 };
    std::string gamepad_name;
};

// Right stick only; x grows to the right, y upwards, both -1..1.
struct GamepadStickEvent {
    float x { 0 };
    float y { 0 };
    std::uint64_t gamepad_id { 0 };
    std::string gamepad_name;
};

Json to_json(const GamepadInfo& info);
Json to_json(const GamepadButtonEvent& event);
Json to_json(const GamepadStickEvent& event);
// The payload of "kemra://gamepad-status": the whole list, never a delta.
Json gamepad_list_json(const std::vector<GamepadInfo>& gamepads);

// "[3, 0, 0, 0, 94, 4, ...]": the library's 16 identifier bytes in decimal.
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);

}
