/*
 * Feeds raw gamepad reports to the HID code and checks each stage of its output. parse_report
 * turns bytes into stick positions and a button mask, StickCalibration and stick_values turn stick
 * bytes into axes around a measured centre, and HidReportLoop turns a run of reports into press
 * and release events and log lines. Recorded reports come from hex fixtures, short ones are
 * written inline. The tests pass in the times, so none of them waits on a real clock.
 */
#include "raw_hid_gamepad/hid_reader.h"
#include "raw_hid_gamepad/hid_report.h"
#include "raw_hid_gamepad/stick_calibration.h"
#include "support/captured_log.h"
#include "support/fixtures.h"

#include "../gamepad/fake_backend.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kemra::testing {
namespace {

using namespace std::chrono_literals;
using raw_hid_gamepad::PadKind;

// Joins the bytes of all lines in file order. Each word is read in base 16, so 7f gives 127; a
// word that is not hex makes stoul throw and fails the test.
std::vector<std::uint8_t> report_fixture(const std::string& name)
{
    std::istringstream lines(read_fixture("hid/" + name + ".hex"));
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// Bit numbers must lie in 0 to 31: bits({ 0, 4, 7 }) is 1 + 16 + 128 = 0x91.
constexpr std::uint32_t bits(std::initializer_list<int> list)
{
    std::uint32_t mask = 0;
    for (int bit : list)
        mask |= 1U << bit;
    return mask;
}

TEST(HidReport, LayoutsOfBothPads)
{
    struct Case {
        const char* fixture;
        PadKind kind;
        std::array<std::uint8_t, 4> sticks;
        std::uint32_t buttons;
    };
    // The three DualShock 4 rows expect one and the same state, so the framing around a report
    // must not change what is read from it.
    for (const auto& [fixture, kind, sticks, buttons] : std::vector<Case> {
             { "ds4_usb_01", PadKind::DualShock4, { 0x80, 0x7f, 0x81, 0x80 }, bits({ 0, 4, 7, 12, 14, 15 }) },
             { "ds4_bt_11", PadKind::DualShock4, { 0x80, 0x7f, 0x81, 0x80 }, bits({ 0, 4, 7, 12, 14, 15 }) },
             { "ds4_bt_11_a1", PadKind::DualShock4, { 0x80, 0x7f, 0x81, 0x80 }, bits({ 0, 4, 7, 12, 14, 15 }) },
             { "dualsense_usb_01_full", PadKind::DualSense, { 0x80, 0x80, 0x80, 0x80 }, bits({ 2, 9, 13 }) },
             { "dualsense_bt_01_short", PadKind::DualSense, { 0x80, 0x80, 0x80, 0x80 }, bits({ 1, 16 }) },
             { "dualsense_bt_31", PadKind::DualSense, { 0x00, 0xff, 0x80, 0x80 }, bits({ 3, 10 }) },
         }) {
        SCOPED_TRACE(fixture);
        auto report = raw_hid_gamepad::parse_report(report_fixture(fixture), kind);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->sticks, sticks);
        EXPECT_EQ(report->buttons, buttons);
    }
}

TEST(HidReport, ShortAndUnknownReadsAreUnparsed)
{
    auto full = report_fixture("dualsense_usb_01_full");
    auto bt = report_fixture("ds4_bt_11");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PadKind kind;
    };
    // The USB row has 7 bytes, where HatValues parses 8. The last row has the twelfth byte that
    // the DualSense 0x31 row lacks, so its kind is what refuses it and not its length.
    for (const auto& [name, bytes, kind] : std::vector<Case> {
             { "empty", {}, PadKind::DualShock4 },
             { "0xA1 alone with an id", { 0xa1, 0x01 }, PadKind::DualShock4 },
             { "USB report one byte short", { 0x01, 0x80, 0x80, 0x80, 0x80, 0x08, 0x00 }, PadKind::DualShock4 },
             { "Bluetooth 0x11 one byte short", { bt.begin(), bt.begin() + 8 }, PadKind::DualShock4 },
             { "DualSense 0x31 one byte short", { 0x31, 0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0x08, 0 }, PadKind::DualSense },
             { "unknown id", { 0x05, 0x80, 0x80, 0x80, 0x80, 0x08, 0x00, 0x00, 0x00 }, PadKind::DualSense },
             { "0x31 is no DualShock 4 report", { 0x31, 0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0x08, 0, 0 }, PadKind::DualShock4 },
         }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(raw_hid_gamepad::parse_report(bytes, kind));
    }
    // 63 bytes is a full DualSense report; 62 reads as the short one.
    EXPECT_EQ(raw_hid_gamepad::parse_report(std::span(full).first(63), PadKind::DualSense)->buttons, bits({ 2, 9, 13 }));
    EXPECT_NE(raw_hid_gamepad::parse_report(std::span(full).first(62), PadKind::DualSense)->buttons, bits({ 2, 9, 13 }));
}

TEST(HidReport, HatValues)
{
    struct Case {
        std::uint8_t hat;
        std::uint32_t directions;
    };
    // The hat counts clockwise from up in eighths: odd values set two neighbouring directions, and
    // 7 wraps round to left and up. The values above 7 set none.
    for (const auto& [hat, directions] : std::vector<Case> {
             { 0, bits({ 14 }) }, { 1, bits({ 14, 15 }) }, { 2, bits({ 15 }) }, { 3, bits({ 15, 16 }) },
             { 4, bits({ 16 }) }, { 5, bits({ 16, 17 }) }, { 6, bits({ 17 }) }, { 7, bits({ 14, 17 }) },
             { 8, 0 }, { 11, 0 }, { 15, 0 } }) {
        SCOPED_TRACE(int(hat));
        // The hat is the low half of byte 5. Values up to 15 leave the high half zero, so no face
        // button adds to the mask.
        std::vector<std::uint8_t> bytes { 0x01, 0x80, 0x80, 0x80, 0x80, hat, 0x00, 0x00 };
        EXPECT_EQ(raw_hid_gamepad::parse_report(bytes, PadKind::DualShock4)->buttons, directions);
    }
}

TEST(HidCalibration, HundredSamplesOrHalfASecond)
{
    auto start = 0ms;
    raw_hid_gamepad::StickCalibration quick;
    // The third axis alternates 124 and 120, fifty each, so the middle two of the sorted samples
    // are 120 and 124, with a mean of 122.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(quick.add({ 130, 126, static_cast<std::uint8_t>(i % 2 ? 120 : 124), 128 }, start + 1ms * i));
    // The call that ends calibration does not count its own sample, so the zeros change nothing.
    // The result is handed out once; the next call answers nothing.
    auto done = quick.add({ 0, 0, 0, 0 }, 150ms);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->samples, 100u);
    EXPECT_EQ(done->centres, (std::array<float, 4> { 130, 126, 122, 128 })); // even count: mean of the middle two
    EXPECT_FALSE(quick.add({ 0, 0, 0, 0 }, 160ms));

    raw_hid_gamepad::StickCalibration slow;
    EXPECT_FALSE(slow.add({ 140, 140, 140, 140 }, 10ms));
    EXPECT_FALSE(slow.add({ 150, 150, 150, 150 }, 20ms));
    EXPECT_FALSE(slow.add({ 145, 145, 145, 145 }, 30ms));
    // The half second counts from zero and not from the first sample, since 500 - 10 is only 490.
    // Sorted, the samples are 140, 145, 150.
    auto late = slow.add({ 0, 0, 0, 0 }, 500ms);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->samples, 3u);
    EXPECT_EQ(late->centres[0], 145.0F);

    raw_hid_gamepad::StickCalibration none;
    // Time is already up at the first call, so its 200s are dropped and the default centres stay,
    // yet calibration counts as finished.
    EXPECT_FALSE(none.add({ 200, 200, 200, 200 }, 500ms));
    EXPECT_TRUE(none.calibrated());
    EXPECT_EQ(none.centres(), (std::array<float, 4> { 128, 128, 128, 128 }));
}

TEST(HidCalibration, AxesFromCentres)
{
    // An axis is its distance from the centre over 128, negated for the vertical ones, 1 and 3: 64
    // gives -64 / 128, and 192 on axis 3 gives -64 / 128 too.
    auto values = raw_hid_gamepad::stick_values({ 255, 0, 64, 192 }, { 128, 128, 128, 128 });
    EXPECT_FLOAT_EQ(values[0], 127.0F / 128.0F);
    EXPECT_FLOAT_EQ(values[1], 1.0F); // up is positive
    EXPECT_FLOAT_EQ(values[2], -0.5F);
    EXPECT_FLOAT_EQ(values[3], -0.5F);
    // The divisor stays 128 whatever the centre: 0 from 100 gives -100 / 128, and 255 from 50
    // gives 205 / 128, which is clamped to 1.
    EXPECT_FLOAT_EQ(raw_hid_gamepad::stick_values({ 0, 128, 128, 128 }, { 100, 128, 128, 128 })[0], -100.0F / 128.0F);
    EXPECT_FLOAT_EQ(raw_hid_gamepad::stick_values({ 255, 128, 128, 128 }, { 50, 128, 128, 128 })[0], 1.0F);
}

TEST(HidReader, ButtonChangesInBitOrderAndTheLeftStick)
{
    EventLog log;
    auto start = gamepad::Clock::time_point() + 1h;
    raw_hid_gamepad::HidReportLoop loop({ [&log](std::string_view name, const Json& payload) { log.add(name, payload); },
        "DualShock 4 (HID 054c:09cc)", 100, PadKind::DualShock4, start, false });
    // The last argument carries two things: its low half is the d-pad, its high half the face
    // buttons, with 0x20 for Cross.
    auto report = [](std::uint8_t ly, std::uint8_t hat) {
        return std::vector<std::uint8_t> { 0x01, 0x80, ly, 0x80, 0x80, hat, 0x00, 0x00 };
    };
    loop.process(report(0x80, 0x21), start + 1ms); // hat 1 with Cross
    loop.process(report(0x80, 0x21), start + 2ms); // unchanged: nothing
    loop.process(report(0x80, 0x28), start + 3ms); // d-pad released, Cross still held
    loop.process(report(0x00, 0x08), start + 4ms); // Cross released; stick pushed up
    loop.process(std::vector<std::uint8_t> { 0x07, 0x01 }, start + 5ms); // unparsed: skipped

    std::vector<std::tuple<std::string, std::string, bool>> seen;
    for (const auto& event : log.named("kemra://gamepad")) {
        seen.emplace_back(event.at("action"), event.at("button"), event.at("pressed"));
        EXPECT_EQ(event.at("gamepad_id"), 100);
        EXPECT_EQ(event.at("gamepad_name"), "DualShock 4 (HID 054c:09cc)");
    }
    using Seen = std::tuple<std::string, std::string, bool>;
    // The first report gives three presses, the third two releases, the fourth a release and then
    // the stick. The stick shares the action dpad_up with the d-pad; the button name tells them
    // apart.
    EXPECT_EQ(seen, (std::vector<Seen> {
        { "south", "Cross", true }, { "dpad_up", "DpadUp", true }, { "dpad_right", "DpadRight", true },
        { "dpad_up", "DpadUp", false }, { "dpad_right", "DpadRight", false },
        { "south", "Cross", false }, { "dpad_up", "LeftStick", true },
    }));
}

TEST(HidReader, TheFirstReportIsLoggedAndNoSamplesKeepTheCentre)
{
    CapturedLog captured({ "kemra::raw_hid_gamepad" });
    auto start = gamepad::Clock::time_point() + 1h;
    raw_hid_gamepad::HidReportLoop loop({ {}, "Pad", 100, PadKind::DualShock4, start, false });
    // Too short to parse, yet logged as the first report, and no sample for calibration. The next
    // report comes after the half second, so calibration ends without samples and logs no result.
    loop.process(std::vector<std::uint8_t> { 0x09, 0x01 }, start + 100ms);
    loop.process(std::vector<std::uint8_t> { 0x01, 0x80, 0x80, 0x80, 0x80, 0x08, 0x00, 0x00 }, start + 600ms);
    EXPECT_TRUE(loop.calibration().calibrated());
    EXPECT_EQ(loop.calibration().centres()[0], 128.0F);
    auto text = captured.text();
    EXPECT_NE(text.find("[raw-hid] Pad first report: 2 bytes: 09 01"), std::string::npos);
    EXPECT_EQ(text.find("calibrated"), std::string::npos);
}

}
}
