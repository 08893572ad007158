#pragma once

#include "gamepad/controller_backend.h"
#include "gamepad/controller_records.h"
#include "gamepad/controller_registry.h"
#include "gamepad/stick_dpad.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace spdlog {
class logger;
}

namespace kemra::gamepad {

inline constexpr const char* UNNAMED_CONTROLLER = "Xbox Controller";

// What the standard listener does with the library's events, one pass at a
// time; the thread around it only decides when to pass.
class StandardListener {
public:
    struct Options {
        EmitEvent emit;
        std::function<Clock::time_point()> now;
        bool debug { false };
    };

    StandardListener(ControllerBackend& backend, ControllerRegistry& registry, Options options);

    // Fills the registry with the controllers present and reports them.
    void begin();
    // Handles every pending event, then the sticks and d-pad axes. False when
    // no event was pending (the thread then sleeps a little).
    bool pass();

private:
    struct Known {
        ControllerDescription description;
        bool registered { false };
    };

    void handle(const ControllerEvent& event);
    void button(const ControllerEvent& event, const std::string& name, bool pressed);
    void reconcile_claims();
    void emit_button(const std::string& action, std::string_view label, bool pressed, std::uint64_t id, const std::string& name);
    std::string name_of(std::uint64_t id);
    bool claimed(std::uint64_t id) const;
    GamepadInfo info_of(const ControllerDescription& description) const;

    ControllerBackend& m_backend;
    ControllerRegistry& m_registry;
    Options m_options;
    std::shared_ptr<spdlog::logger> m_logger;
    std::map<std::uint64_t, Known> m_known;

    float m_left_x { 0 }, m_left_y { 0 }, m_right_x { 0 }, m_right_y { 0 }, m_dpad_x { 0 }, m_dpad_y { 0 };
    std::string m_current_name { "Controller" };
    std::uint64_t m_current_id { 0 };
    StickDpad m_stick;
    std::optional<std::string> m_dpad_direction;
    StickThrottle m_throttle;
};

}
