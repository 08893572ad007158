/*
 * Runs the real SDL backend against virtual joysticks, so no hardware is needed. A pad test makes
 * the backend first, attaches a VirtualPad, waits for its Connected event, then moves buttons,
 * axes or hats and reads back the translated events. Pad and backend meet only in SDL's
 * process-wide state, which works because both use the same copy of SDL; the library test checks
 * that.
 */
#include "gamepad/sdl_backend.h"
#include "gamepad/sdl_library.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <thread>

namespace kemra::testing {
namespace {

using gamepad::AxisKind;
using gamepad::ButtonKind;
using Kind = gamepad::ControllerEvent::Kind;

// Polls until an event of that kind arrives; SDL delivers virtual input on
// its next update.
std::optional<gamepad::ControllerEvent> next_of(gamepad::ControllerBackend& backend, Kind kind)
{
    // Gives up after 500 rounds of 2 ms, so after at least a second. Events of other kinds are
    // thrown away on the way, so a test must wait for kinds in the order they arrive.
    for (int round = 0; round < 500; ++round) {
        while (auto event = backend.poll()) {
            if (event->kind == kind)
                return event;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// Keeps one virtual joystick attached to SDL for as long as the object lives. Declare it after the
// backend: locals are destroyed in reverse order, so the pad is closed and detached while the
// backend still exists.
class VirtualPad {
public:
    VirtualPad(const char* name, Uint16 type, int buttons, int axes, int hats)
    {
        SDL_VirtualJoystickDesc desc {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = type;
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nhats = static_cast<Uint16>(hats);
        desc.vendor_id = 0x045e;
        desc.product_id = 0x028e;
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. With 6 buttons the
        // mask is (1 << 6) - 1 = 63, bits 0 to 5; with no axes the mask below is 0.
        desc.button_mask = buttons >= 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
        desc.axis_mask = (1u << axes) - 1;
        desc.name = name;
        // A negative index means the attach failed; the joystick then stays null and ok() reports
        // it.
        m_index = SDL_JoystickAttachVirtualEx(&desc);
        if (m_index >= 0)
            m_joystick = SDL_JoystickOpen(m_index);
    }
    ~VirtualPad()
    {
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
        if (m_index >= 0)
            SDL_JoystickDetachVirtual(m_index);
    }
    bool ok() const { return m_joystick != nullptr; }
    void button(int index, bool down) { SDL_JoystickSetVirtualButton(m_joystick, index, down ? 1 : 0); }
    void axis(int index, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, index, value); }
    void hat(Uint8 value) { SDL_JoystickSetVirtualHat(m_joystick, 0, value); }

private:
    int m_index { -1 };
    SDL_Joystick* m_joystick { nullptr };
};

TEST(SdlBackend, AMappedPadInOurKindsAndCodes)
{
    auto made = gamepad::make_sdl_backend();
    ASSERT_TRUE(made) << made.error().message;
    auto& backend = *made.value();
    // The counts cover SDL's whole range of buttons and axes, because the test uses the
    // SDL_CONTROLLER constants as raw joystick indexes.
    VirtualPad pad("Kemra Test Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_BUTTON_MAX, SDL_CONTROLLER_AXIS_MAX, 0);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    auto connected = next_of(backend, Kind::Connected);
    ASSERT_TRUE(connected);
    auto described = backend.describe(connected->id);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->vendor, 0x045e);
    EXPECT_FALSE(described->name.empty());

    struct Case {
        int sdl_button;
        ButtonKind kind;
        std::uint8_t code;
    };
    // The shoulder button is LeftTrigger in our kinds; the analogue triggers carry a 2, as in
    // RightTrigger2 further down.
    for (const auto& [sdl_button, kind, code] : std::vector<Case> {
             { SDL_CONTROLLER_BUTTON_A, ButtonKind::South, 0 },
             { SDL_CONTROLLER_BUTTON_X, ButtonKind::West, 2 },
             { SDL_CONTROLLER_BUTTON_BACK, ButtonKind::Select, 8 },
             { SDL_CONTROLLER_BUTTON_GUIDE, ButtonKind::Mode, 12 },
             { SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ButtonKind::LeftTrigger, 4 },
             { SDL_CONTROLLER_BUTTON_DPAD_LEFT, ButtonKind::DPadLeft, 16 },
         }) {
        SCOPED_TRACE(sdl_button);
        pad.button(sdl_button, true);
        auto pressed = next_of(backend, Kind::Pressed);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(pressed->id, connected->id);
        EXPECT_EQ(pressed->button, kind);
        EXPECT_EQ(pressed->code, code);
        pad.button(sdl_button, false);
        ASSERT_TRUE(next_of(backend, Kind::Released));
    }

    // Y grows upwards; a trigger is an analogue button.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    // SDL's raw axis is negative upwards, so -32767 must come out as +1.0: the sign is flipped and
    // the range scaled.
    auto axis = next_of(backend, Kind::AxisChanged);
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->axis, AxisKind::LeftStickY);
    EXPECT_FLOAT_EQ(axis->value, 1.0F);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // The trigger goes in as an SDL axis but comes out as ValueChanged with a button kind, and the
    // full 32767 becomes 1.0.
    auto trigger = next_of(backend, Kind::ValueChanged);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->button, ButtonKind::RightTrigger2);
    EXPECT_FLOAT_EQ(trigger->value, 1.0F);
}

TEST(SdlBackend, APadWithoutMappingGivesHatAxesAndButtonsByIndex)
{
    auto made = gamepad::make_sdl_backend();
    ASSERT_TRUE(made) << made.error().message;
    auto& backend = *made.value();
    VirtualPad pad("Kemra Plain Stick", SDL_JOYSTICK_TYPE_UNKNOWN, 6, 0, 1);
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    auto connected = next_of(backend, Kind::Connected);
    ASSERT_TRUE(connected);
    // With a mapping SDL would treat the stick as a game controller, and the raw indexes expected
    // below would no longer hold.
    if (SDL_IsGameController(0))
        GTEST_SKIP() << "SDL made a mapping for the plain virtual joystick";
    EXPECT_EQ(backend.describe(connected->id)->name, ""); // listed as "Xbox Controller"

    pad.button(5, true);
    auto pressed = next_of(backend, Kind::Pressed);
    ASSERT_TRUE(pressed);
    // Without a mapping there is no kind to give, so the raw index 5 is passed on as the code.
    EXPECT_EQ(pressed->button, ButtonKind::Unknown);
    EXPECT_EQ(pressed->code, 5);

    pad.hat(SDL_HAT_UP | SDL_HAT_LEFT);
    auto x = next_of(backend, Kind::AxisChanged);
    // One hat change gives two events, X before Y. The second must already be queued, so a single
    // poll without waiting is enough. Up and left gives X -1 and Y +1.
    auto y = backend.poll();
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->axis, AxisKind::DPadX);
    EXPECT_FLOAT_EQ(x->value, -1.0F);
    EXPECT_EQ(y->axis, AxisKind::DPadY);
    EXPECT_FLOAT_EQ(y->value, 1.0F);
}

TEST(SdlLibrary, ALibraryThatIsMissingOrNotSdlIsAnErrorNamingIt)
{
    auto missing = gamepad::SdlLibrary::load("libkemra-absent.so.0");
    ASSERT_FALSE(missing);
    // What follows the colon is the system loader's own text, so only the prefix is compared.
    EXPECT_TRUE(missing.error().message.starts_with("libkemra-absent.so.0 could not be loaded: ")) << missing.error().message;

    // This library does load, so the failure comes from looking up a symbol in it, and the message
    // names that symbol.
    auto other = gamepad::SdlLibrary::load("libz.so.1");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, "libz.so.1 has no SDL_SetHint");

    auto sdl = gamepad::SdlLibrary::load();
    ASSERT_TRUE(sdl) << sdl.error().message;
    EXPECT_EQ(sdl.value()->SDL_JoystickInstanceID, &::SDL_JoystickInstanceID); // the program's own SDL, not a second copy
}

}
}
