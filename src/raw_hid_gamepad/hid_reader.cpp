/*
 * Turns the raw reads of one pad into button and stick events. Each read is parsed, its sticks go
 * through the calibration and become axis values, and the result is compared with the state kept
 * from the last parsed report. Changed buttons, left-stick directions and right-stick movement are
 * then emitted in that order. Reads must come in time order from one thread, since the state has
 * no lock.
 */
#include "raw_hid_gamepad/hid_reader.h"

#include "core/log.h"

#include <cmath>

namespace kemra::raw_hid_gamepad {

namespace {

constexpr float RIGHT_STICK_DEADZONE = 0.12F;
constexpr float AXIS_LOG_CHANGE = 0.01F;

}

// Each byte takes two digits and, but for the first, a space, so three characters per byte are
// enough: 0x7f splits into 7 and 15, giving "7f".
std::string hex_bytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 0x0F];
    }
    return text;
}

// The throttle takes its start time from the member, not the parameter, which has been moved from
// by then; this relies on m_options being declared first.
HidReportLoop::HidReportLoop(Options options)
    : m_options(std::move(options))
    , m_logger(log::logger("kemra::raw_hid_gamepad"))
    , m_throttle(m_options.start)
{
}

void HidReportLoop::emit_button(std::string_view action, std::string_view label, bool pressed)
{
    if (m_options.debug)
        m_logger->info("[raw-hid-debug] {} emit {} ({}) pressed={} id={}", m_options.label, action, label, pressed, m_options.id);
    if (m_options.emit)
        m_options.emit(gamepad::BUTTON_EVENT, to_json(gamepad::GamepadButtonEvent { std::string(action), std::string(label),
                                                  pressed, m_options.id, m_options.label }));
}

void HidReportLoop::process(std::span<const std::uint8_t> bytes, Clock::time_point now)
{
    const auto& label = m_options.label;
    if (m_options.debug)
        m_logger->info("[raw-hid-debug] {} report {}B: {}", label, bytes.size(), hex_bytes(bytes));
    // Logged before parsing and without the debug option, so even a first report that cannot be
    // parsed shows up in the log.
    if (!m_first_logged) {
        m_first_logged = true;
        m_logger->info("[raw-hid] {} first report: {} bytes: {}", label, bytes.size(), hex_bytes(bytes));
    }
    auto report = parse_report(bytes, m_options.kind);
    if (!report) {
        if (m_options.debug)
            m_logger->warn("[raw-hid-debug] {} UNPARSED report {}B: {}", label, bytes.size(), hex_bytes(bytes));
        // The previous mask and axes stay as they were, so an unparsed read causes no releases.
        return;
    }

    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_options.start);
    if (auto done = m_calibration.add(report->sticks, elapsed)) {
        const auto& c = done->centres;
        m_logger->info("[raw-hid] {} stick center calibrated: L=({:.0f},{:.0f}) R=({:.0f},{:.0f}) ({} samples)", label, c[0],
            c[1], c[2], c[3], done->samples);
    }
    auto axes = stick_values(report->sticks, m_calibration.centres());
    auto mask = report->buttons;

    if (m_options.debug) {
        // Each axis is compared with the previous report: 0.500 to 0.505 counts as no movement,
        // 0.500 to 0.520 does.
        bool moved = false;
        for (std::size_t i = 0; i < 4; ++i)
            moved |= std::fabs(axes[i] - m_previous_axes[i]) > AXIS_LOG_CHANGE;
        if (moved || mask != m_previous_mask)
            m_logger->info("[raw-hid-debug] {} state: raw=({},{},{},{}) L=({:.3f},{:.3f}) R=({:.3f},{:.3f}) buttons={:08x}",
                label, report->sticks[0], report->sticks[1], report->sticks[2], report->sticks[3], axes[0], axes[1], axes[2],
                axes[3], mask);
    }

    // The XOR leaves the bits that differ. From 0101 to 0110 it is 0011: bit 0 is emitted as
    // released and bit 1 as pressed. The mask starts at 0, so buttons already held in the first
    // parsed report are emitted as presses.
    auto changed = mask ^ m_previous_mask;
    for (std::size_t bit = 0; bit < BUTTON_COUNT; ++bit) {
        if (changed & (1U << bit))
            emit_button(button_names()[bit].action, button_names()[bit].label, (mask >> bit) & 1U);
    }

    if (auto direction = m_stick.update(axes[0], axes[1], now))
        emit_button(*direction, "LeftStick", true);

    // The distance from the centre counts, not each axis: (0.10, 0.10) is about 0.14 away and
    // passes.
    if (std::hypot(axes[2], axes[3]) > RIGHT_STICK_DEADZONE) {
        if (m_options.debug)
            m_logger->info("[raw-hid-debug] {} emit right_stick_scroll x={:.3f} y={:.3f} id={}", label, axes[2], axes[3],
                m_options.id);
        if (m_throttle.allow(now) && m_options.emit)
            m_options.emit(gamepad::STICK_EVENT,
                to_json(gamepad::GamepadStickEvent { axes[2], axes[3], m_options.id, m_options.label }));
    }

    m_previous_mask = mask;
    m_previous_axes = axes;
}

}
