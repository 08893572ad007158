#pragma once

#include "gamepad/controller_records.h"
#include "gamepad/stick_dpad.h"
#include "raw_hid_gamepad/hid_report.h"
#include "raw_hid_gamepad/stick_calibration.h"

#include <memory>
#include <span>
#include <string>

namespace spdlog {
class logger;
}

namespace kemra::raw_hid_gamepad {

using gamepad::Clock;

// What one Sony pad's reader does with each read: buttons on every change
// of the mask, the left stick as a d-pad, the right stick for scrolling.
class HidReportLoop {
public:
    struct Options {
        gamepad::EmitEvent emit;
        std::string label;
        std::uint64_t id { 0 };
        PadKind kind { PadKind::DualShock4 };
        Clock::time_point start;
        bool debug { false };
    };

    explicit HidReportLoop(Options options);

    void process(std::span<const std::uint8_t> bytes, Clock::time_point now);

    const StickCalibration& calibration() const { return m_calibration; }

private:
    void emit_button(std::string_view action, std::string_view label, bool pressed);

    Options m_options;
    std::shared_ptr<spdlog::logger> m_logger;
    std::uint32_t m_previous_mask { 0 };
    std::array<float, 4> m_previous_axes {};
    StickCalibration m_calibration;
    gamepad::StickDpad m_stick;
    gamepad::StickThrottle m_throttle;
    bool m_first_logged { false };
};

// "01 7f 80": the bytes as two lower-case hex digits each.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}
