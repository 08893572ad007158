/*
 * Drives StandardListener with scripted controllers and a hand-moved clock, and checks the events
 * it raises and the pads it leaves in the registry. The fixture wires the fakes into one listener,
 * which is made and started on the first call of listener(). A test then queues events or advances
 * the clock, calls pass() to have them handled, and reads the log, where presses() turns button
 * payloads into comparable values. The GamepadNames tests need no listener and check the name
 * tables and the debug switch values.
 */
#include "gamepad/button_names.h"
#include "gamepad/controller_registry.h"
#include "gamepad/debug_switches.h"
#include "gamepad/standard_listener.h"

#include "fake_backend.h"

#include <gtest/gtest.h>

namespace kemra::testing {
namespace {

using namespace std::chrono_literals;
using gamepad::AxisKind;
using gamepad::ButtonKind;
using Kind = gamepad::ControllerEvent::Kind;

// One button payload in comparable form. The defaulted comparison covers all five fields, so a
// wrong pad id or name fails a test just as a wrong button does.
struct Pad {
    std::string action;
    std::string button;
    bool pressed;
    std::uint64_t id;
    std::string name;
    bool operator==(const Pad&) const = default;
};

// Keeps the order in which the events were raised, presses and releases mixed, so a comparison
// checks the sequence too.
std::vector<Pad> presses(EventLog& log)
{
    std::vector<Pad> all;
    for (const auto& event : log.named("kemra://gamepad"))
        all.push_back({ event.at("action"), event.at("button"), event.at("pressed"), event.at("gamepad_id"),
            event.at("gamepad_name") });
    return all;
}

// Only the first and last guid bytes are set; with the zeros between them, the uuid text shows
// that all 16 bytes are written, and in order.
gamepad::ControllerDescription pad(std::uint64_t id, std::string name, std::uint16_t vendor = 0x045e, std::uint16_t product = 0x028e)
{
    gamepad::ControllerDescription description { id, std::move(name), true, {}, vendor, product };
    description.guid[0] = 3;
    description.guid[15] = 255;
    return description;
}

class ListenerTest : public ::testing::Test {
protected:
    ListenerTest()
    {
        // Present before the listener starts, so begin() finds it without a Connected event.
        backend.controllers[7] = pad(7, "Test Pad");
    }
    gamepad::StandardListener& listener()
    {
        // Made on first use, so a test can still add pads or registry entries that begin() should
        // see. Later calls return the same listener and do not begin again.
        if (!m_listener) {
            m_listener = std::make_unique<gamepad::StandardListener>(backend, registry,
                gamepad::StandardListener::Options {
                    [this](std::string_view name, const Json& payload) { log.add(name, payload); },
                    [this] { return clock.now; }, false });
            m_listener->begin();
        }
        return *m_listener;
    }

    FakeControllerBackend backend;
    gamepad::ControllerRegistry registry;
    EventLog log;
    ManualClock clock;

private:
    // Declared last so that it is destroyed first, while the backend, registry, log and clock it
    // works with still exist.
    std::unique_ptr<gamepad::StandardListener> m_listener;
};

TEST(GamepadNames, KindsAndTheNativeCodeTable)
{
    struct Case {
        ButtonKind kind;
        std::uint8_t code;
        const char* action;
        const char* label;
    };
    // A named kind wins over the code: South with code 99 is still "south". Unknown, C and Z go by
    // the code instead, so C with 12 is "guide", and a code outside the table, such as 18, becomes
    // "button_18". The label depends on the kind alone.
    for (const auto& [kind, code, action, label] : std::vector<Case> {
             { ButtonKind::South, 99, "south", "South" },
             { ButtonKind::East, 0, "east", "East" },
             { ButtonKind::West, 0, "west", "West" },
             { ButtonKind::North, 0, "north", "North" },
             { ButtonKind::LeftTrigger, 0, "left_bumper", "LeftTrigger" },
             { ButtonKind::RightTrigger, 0, "right_bumper", "RightTrigger" },
             { ButtonKind::LeftTrigger2, 0, "left_trigger", "LeftTrigger2" },
             { ButtonKind::RightTrigger2, 0, "right_trigger", "RightTrigger2" },
             { ButtonKind::Select, 0, "select", "Select" },
             { ButtonKind::Start, 0, "start", "Start" },
             { ButtonKind::Mode, 0, "guide", "Mode" },
             { ButtonKind::LeftThumb, 0, "left_stick_click", "LeftThumb" },
             { ButtonKind::RightThumb, 0, "right_stick_click", "RightThumb" },
             { ButtonKind::DPadUp, 0, "dpad_up", "DPadUp" },
             { ButtonKind::DPadRight, 0, "dpad_right", "DPadRight" },
             { ButtonKind::Unknown, 13, "touchpad", "Unknown" },
             { ButtonKind::Unknown, 30, "button_30", "Unknown" },
             { ButtonKind::C, 12, "guide", "C" },
             { ButtonKind::Z, 17, "dpad_right", "Z" },
             { ButtonKind::Unknown, 18, "button_18", "Unknown" },
         }) {
        SCOPED_TRACE(label);
        EXPECT_EQ(gamepad::gamepad_button_name(kind, code), action);
        EXPECT_EQ(gamepad::button_label(kind), label);
    }
}

TEST(GamepadNames, DebugSwitchValues)
{
    // Only "1" and "true" in any letter case switch on. Nothing is trimmed, so " 1" and "true "
    // are off, and so is a value that is not set.
    for (const char* on : { "1", "true", "TRUE", "tRuE" })
        EXPECT_TRUE(gamepad::switch_value_on(on)) << on;
    for (const char* off : { "yes", "2", " 1", "", "true ", "0" })
        EXPECT_FALSE(gamepad::switch_value_on(off)) << off;
    EXPECT_FALSE(gamepad::switch_value_on(std::nullopt));
}

TEST_F(ListenerTest, StartFillsTheRegistryAndUnnamedPadsAreXboxControllers)
{
    backend.controllers[9] = pad(9, "");
    // An entry from before the start. The list below holds only pads 7 and 9, so begin() must have
    // removed it.
    registry.register_gamepad({ 55, "left over", true, "x" });
    listener();
    auto listed = registry.connected_gamepads();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Test Pad");
    EXPECT_EQ(listed[0].uuid, "[3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255]");
    EXPECT_EQ(listed[1].name, "Xbox Controller");
    auto status = log.named("kemra://gamepad-status");
    // Starting raises one status event that lists both pads, not one event for each pad.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].at("gamepads").size(), 2u);
}

TEST_F(ListenerTest, ButtonsAndAnalogueTriggers)
{
    listener();
    backend.events = {
        { 7, Kind::Pressed, ButtonKind::South, AxisKind::Unknown, 0 },
        { 7, Kind::Repeated, ButtonKind::South, AxisKind::Unknown, 0 },
        { 7, Kind::Released, ButtonKind::South, AxisKind::Unknown, 0 },
        { 7, Kind::Pressed, ButtonKind::Unknown, AxisKind::Unknown, 13 },
        { 7, Kind::ValueChanged, ButtonKind::LeftTrigger2, AxisKind::Unknown, 6, 0.2F },
        { 7, Kind::ValueChanged, ButtonKind::LeftTrigger2, AxisKind::Unknown, 6, 0.4F },
        { 7, Kind::ValueChanged, ButtonKind::LeftTrigger2, AxisKind::Unknown, 6, 0.41F },
        { 7, Kind::ValueChanged, ButtonKind::LeftTrigger2, AxisKind::Unknown, 6, 0.9F },
    };
    EXPECT_TRUE(listener().pass());
    // Eight events give seven entries, because Repeated raises nothing. Each trigger value raises
    // its own entry, pressed only above 0.4: 0.2 and 0.4 give false, 0.41 and 0.9 give true.
    EXPECT_EQ(presses(log), (std::vector<Pad> {
        { "south", "South", true, 7, "Test Pad" },
        { "south", "South", false, 7, "Test Pad" },
        { "touchpad", "Unknown", true, 7, "Test Pad" },
        { "left_trigger", "LeftTrigger2", false, 7, "Test Pad" },
        { "left_trigger", "LeftTrigger2", false, 7, "Test Pad" },
        { "left_trigger", "LeftTrigger2", true, 7, "Test Pad" },
        { "left_trigger", "LeftTrigger2", true, 7, "Test Pad" },
    }));
    // The queue is empty now, so the pass reports that it handled nothing.
    EXPECT_FALSE(listener().pass());
}

TEST_F(ListenerTest, LeftStickAsDpadRepeatsAndVerticalWins)
{
    listener();
    // Directions made from the stick are raised under id 0 and the name "Analog", not under pad 7
    // that moved it.
    const Pad up { "dpad_up", "LeftStick", true, 0, "Analog" };
    const Pad left { "dpad_left", "LeftStick", true, 0, "Analog" };
    backend.axis(7, AxisKind::LeftStickY, 0.8F);
    backend.axis(7, AxisKind::LeftStickX, 0.9F); // up and right: up only
    listener().pass();
    EXPECT_EQ(presses(log), std::vector<Pad> { up });

    // Held: again at 280 ms, then every 120 ms.
    for (auto [step, count] : std::vector<std::pair<std::chrono::milliseconds, std::size_t>> {
             { 279ms, 1 }, { 1ms, 2 }, { 119ms, 2 }, { 1ms, 3 }, { 120ms, 4 } }) {
        // The steps add up: one entry at 279 ms, two at 280, still two at 399, three at 400 and
        // four at 520.
        clock.advance(step);
        listener().pass();
        EXPECT_EQ(presses(log).size(), count);
    }

    // A new direction presses at once; so does the same one after the centre.
    backend.axis(7, AxisKind::LeftStickY, 0.0F);
    // X still stood at 0.9 when Y went to zero. No "dpad_right" is raised in between, so the
    // direction is worked out from the positions at the end of the pass, not after each event.
    backend.axis(7, AxisKind::LeftStickX, -0.5F);
    listener().pass();
    // 0.1 counts as the centre: it raises nothing but ends the hold. The clock stands still here,
    // so the next "dpad_left" is a new press and not a repeat.
    backend.axis(7, AxisKind::LeftStickX, 0.1F);
    listener().pass();
    backend.axis(7, AxisKind::LeftStickX, -0.5F);
    listener().pass();
    auto all = presses(log);
    // Four entries for up and two for left; letting go of the stick raises no release.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], left);
    EXPECT_EQ(all[5], left);
}

TEST_F(ListenerTest, DpadAxesReleaseTheOldDirectionBeforePressingTheNew)
{
    backend.controllers[8] = pad(8, "Hat Pad");
    listener();
    // Unlike the stick, the DPad axes raise releases as well, and under the pad's own id and name.
    backend.axis(8, AxisKind::DPadY, 1.0F);
    listener().pass();
    // Both moves are handled in one pass, and the release of up must still come before the press
    // of right.
    backend.axis(8, AxisKind::DPadY, 0.0F);
    backend.axis(8, AxisKind::DPadX, 1.0F);
    listener().pass();
    backend.axis(8, AxisKind::DPadX, 0.0F);
    listener().pass();
    EXPECT_EQ(presses(log), (std::vector<Pad> {
        { "dpad_up", "DPad", true, 8, "Hat Pad" },
        { "dpad_up", "DPad", false, 8, "Hat Pad" },
        { "dpad_right", "DPad", true, 8, "Hat Pad" },
        { "dpad_right", "DPad", false, 8, "Hat Pad" },
    }));
}

TEST_F(ListenerTest, RightStickIsThrottledAndDropped)
{
    listener();
    clock.advance(20ms);
    backend.axis(7, AxisKind::RightStickX, 0.5F);
    backend.axis(7, AxisKind::RightStickY, 0.25F);
    listener().pass();
    clock.advance(10ms);
    listener().pass(); // 10 ms later: dropped
    // Now 16 ms after the last event sent, which is enough for another one although the stick has
    // not moved; 10 ms was not.
    clock.advance(6ms);
    listener().pass();
    // Time alone would allow a third event after 50 ms, but 0.05 on both axes counts as rest, so
    // the count stays at two.
    backend.axis(7, AxisKind::RightStickX, 0.05F);
    backend.axis(7, AxisKind::RightStickY, 0.05F);
    clock.advance(50ms);
    listener().pass(); // inside the dead zone
    auto sticks = log.named("kemra://gamepad-stick");
    ASSERT_EQ(sticks.size(), 2u);
    // 0.5 and 0.25 are exact in binary, so the values can be compared without a tolerance.
    EXPECT_EQ(sticks[0], (Json { { "x", 0.5F }, { "y", 0.25F }, { "gamepad_id", 7 }, { "gamepad_name", "Test Pad" } }));
}

TEST_F(ListenerTest, ConnectsDisconnectsAndPadsTheHidListenerReads)
{
    listener();
    log.clear();
    backend.controllers[11] = pad(11, "DualSense Wireless Controller", 0x054c, 0x0ce6);
    // Claiming a vendor and product pair hands such pads to another reader: pad 11 is then neither
    // listed nor are its presses raised.
    registry.claim(0x054c, 0x0ce6);
    backend.events = { { 11, Kind::Connected }, { 11, Kind::Pressed, ButtonKind::South } };
    listener().pass();
    EXPECT_EQ(registry.connected_gamepads().size(), 1u); // only the pad read here
    EXPECT_TRUE(presses(log).empty());

    // No event is queued here. The pass itself notices that the claim is gone and lists the pad,
    // and drops it again once the claim is back.
    registry.release(0x054c, 0x0ce6);
    listener().pass();
    EXPECT_EQ(registry.connected_gamepads().size(), 2u);
    registry.claim(0x054c, 0x0ce6);
    listener().pass();
    EXPECT_EQ(registry.connected_gamepads().size(), 1u);

    // The pad leaves and returns within one pass. The new name in the registry shows that its
    // description is read again on connecting; pad 11 stays out because it is still claimed.
    backend.events = { { 7, Kind::Disconnected }, { 7, Kind::Connected } };
    backend.controllers[7].name = "Test Pad v2";
    listener().pass();
    auto listed = registry.connected_gamepads();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Test Pad v2");
    auto last = log.named("kemra://gamepad-status").back();
    EXPECT_EQ(last.at("gamepads").size(), 1u);
}

}
}
