#pragma once

#include "core/result.h"
#include "gamepad/button_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::gamepad {

// One controller as the library lists it.
struct ControllerDescription {
    std::uint64_t id { 0 };
    std::string name; // empty: the library has no name for it
    bool connected { true };
    std::array<std::uint8_t, 16> guid {};
    std::uint16_t vendor { 0 };
    std::uint16_t product { 0 };
};

struct ControllerEvent {
    enum class Kind : std::uint8_t { Pressed, Repeated, Released, ValueChanged, AxisChanged, Connected, Disconnected, Other };
    std::uint64_t id { 0 };
    Kind kind { Kind::Other };
    ButtonKind button { ButtonKind::Unknown };
    AxisKind axis { AxisKind::Unknown };
    std::uint8_t code { 0 }; // the native code (table of gamepad_button_name)
    float value { 0 };       // 0..1 for a value change, -1..1 (y upwards) for an axis
};

// The game-controller library as the standard listener uses it. Used from
// the listener's thread only.
class ControllerBackend {
public:
    virtual ~ControllerBackend() = default;
    virtual std::vector<ControllerDescription> list() = 0;
    // The next pending event, without blocking.
    virtual std::optional<ControllerEvent> poll() = 0;
    virtual std::optional<ControllerDescription> describe(std::uint64_t id) = 0;
};

// Made on the listener's thread; an error text when the library cannot start.
using BackendFactory = std::function<Result<std::unique_ptr<ControllerBackend>>()>;

}
