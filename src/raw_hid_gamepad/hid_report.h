#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kemra::raw_hid_gamepad {

inline constexpr std::uint16_t SONY_VENDOR = 0x054C;
inline constexpr std::size_t MAX_REPORT_BYTES = 78;

enum class PadKind : std::uint8_t { DualShock4, DualSense };

// A DualShock 4 (0x09CC, 0x0BA0) or DualSense (0x0CE6, 0x0DF2), or nothing.
std::optional<PadKind> sony_pad_kind(std::uint16_t vendor, std::uint16_t product);

// The sticks (left X, left Y, right X, right Y; about 128 at rest) and the 18
// buttons of one input report.
struct HidReport {
    std::array<std::uint8_t, 4> sticks {};
    std::uint32_t buttons { 0 };
};

// Parses one read (report id first, or 0xA1 then the id); nothing for an
// unknown id or a read shorter than its layout.
std::optional<HidReport> parse_report(std::span<const std::uint8_t> bytes, PadKind kind);

struct ButtonName {
    std::string_view action;
    std::string_view label;
};
inline constexpr std::size_t BUTTON_COUNT = 18;
// Bit 0 "south"/"Cross" ... bit 17 "dpad_left"/"DpadLeft".
const std::array<ButtonName, BUTTON_COUNT>& button_names();

}
