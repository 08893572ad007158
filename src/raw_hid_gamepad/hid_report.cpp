/*
 * Decodes Sony input reports into four stick bytes and an 18-bit button mask. The report id, the
 * pad kind and, for one id, the length select a layout of byte offsets, and parse_report reads all
 * fields through it. The mask's bit order is the index into button_names, so the two must change
 * together.
 */
#include "raw_hid_gamepad/hid_report.h"

namespace kemra::raw_hid_gamepad {

namespace {

constexpr std::uint8_t BLUETOOTH_PREFIX = 0xA1;

// Offsets count from the report id at 0. `shortest` is at least `hat` + 3, which keeps the two
// bytes after the hat byte within the read.
struct Layout {
    std::size_t sticks;
    std::size_t hat;
    std::size_t shortest;
};

// Where the hat byte (face buttons and hat) and the two bytes after it sit.
std::optional<Layout> layout_of(std::span<const std::uint8_t> bytes, PadKind kind)
{
    switch (bytes[0]) {
    case 0x01:
        // Id 0x01 has two DualSense forms, told apart by length: a 64-byte read has 63 bytes after
        // the id and takes the long layout, a 10-byte read the short one. The subtraction cannot
        // wrap, as parse_report refuses fewer than two bytes.
        if (kind == PadKind::DualSense && bytes.size() - 1 >= 62)
            return Layout { 1, 8, 63 }; // USB
        return Layout { 1, 5, 8 };      // DualShock 4 USB, DualSense Bluetooth simple
    case 0x11:
        if (kind == PadKind::DualShock4)
            return Layout { 2, 6, 9 };
        return std::nullopt;
    case 0x31:
        if (kind == PadKind::DualSense)
            return Layout { 2, 9, 12 };
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool bit(std::uint8_t byte, int index)
{
    return (byte >> index) & 1U;
}

}

std::optional<PadKind> sony_pad_kind(std::uint16_t vendor, std::uint16_t product)
{
    if (vendor != SONY_VENDOR)
        return std::nullopt;
    if (product == 0x09CC || product == 0x0BA0)
        return PadKind::DualShock4;
    if (product == 0x0CE6 || product == 0x0DF2)
        return PadKind::DualSense;
    return std::nullopt;
}

std::optional<HidReport> parse_report(std::span<const std::uint8_t> bytes, PadKind kind)
{
    // None of the known report ids equals the prefix, so dropping it cannot eat an id.
    if (!bytes.empty() && bytes[0] == BLUETOOTH_PREFIX)
        bytes = bytes.subspan(1);
    if (bytes.size() < 2)
        return std::nullopt;
    auto layout = layout_of(bytes, kind);
    if (!layout || bytes.size() < layout->shortest)
        return std::nullopt;

    HidReport report;
    for (std::size_t i = 0; i < 4; ++i)
        report.sticks[i] = bytes[layout->sticks + i];
    auto hat_byte = bytes[layout->hat];
    auto second = bytes[layout->hat + 1];
    auto third = bytes[layout->hat + 2];

    std::uint32_t mask = 0;
    auto set = [&mask](int index, bool on) {
        if (on)
            mask |= 1U << index;
    };
    set(0, bit(hat_byte, 5));
    set(1, bit(hat_byte, 6));
    set(2, bit(hat_byte, 4));
    set(3, bit(hat_byte, 7));
    // Bits 0 to 7 become mask bits 4 to 11: 0x20 has bit 5 set, which gives bit 9, "start".
    for (int i = 0; i < 8; ++i)
        set(4 + i, bit(second, i));
    set(12, bit(third, 0));
    set(13, bit(third, 1));
    // The low four bits hold one direction, clockwise from up at 0; diagonals set two buttons. A
    // value of 1 sets bits 14 and 15, up and right, and 7 sets 14 and 17, up and left.
    auto hat = hat_byte & 0x0F;
    if (hat < 8) { // 8 and above: centred
        set(14, hat == 0 || hat == 1 || hat == 7);
        set(15, hat == 1 || hat == 2 || hat == 3);
        set(16, hat == 3 || hat == 4 || hat == 5);
        set(17, hat == 5 || hat == 6 || hat == 7);
    }
    report.buttons = mask;
    return report;
}

const std::array<ButtonName, BUTTON_COUNT>& button_names()
{
    static const std::array<ButtonName, BUTTON_COUNT> NAMES { {
        { "south", "Cross" },
        { "east", "Circle" },
        { "west", "Square" },
        { "north", "Triangle" },
        { "left_bumper", "L1" },
        { "right_bumper", "R1" },
        { "left_trigger", "L2" },
        { "right_trigger", "R2" },
        { "select", "Share" },
        { "start", "Options" },
        { "left_stick_click", "L3" },
        { "right_stick_click", "R3" },
        { "guide", "PS" },
        { "touchpad", "Touchpad" },
        { "dpad_up", "DpadUp" },
        { "dpad_right", "DpadRight" },
        { "dpad_down", "DpadDown" },
        { "dpad_left", "DpadLeft" },
    } };
    return NAMES;
}

}
