/*
 * Reads controllers through SDL2 and turns its events into the library-neutral ones of
 * ControllerBackend. The factory loads SDL, sets hints, initialises it and opens the devices
 * already present. After that, poll() drives everything: it takes SDL events one at a time, and
 * translating them opens and closes devices and fills a queue from which poll() answers. Devices
 * are kept by instance id, which events and descriptions share as the controller id.
 */
#include "gamepad/sdl_backend.h"

#include "gamepad/sdl_library.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace kemra::gamepad {

namespace {

struct Mapped {
    ButtonKind kind;
    std::uint8_t code;
};

// SDL's controller buttons in our kinds, with their place in the native code
// table; buttons without a kind of ours get codes past the table.
Mapped mapped_button(Uint8 button)
{
    // The codes are positions in the native code table, where west (2) comes before north (3).
    // Codes 6 and 7 are missing because the analogue triggers arrive as axes and get theirs in
    // translate().
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return { ButtonKind::South, 0 };
    case SDL_CONTROLLER_BUTTON_B: return { ButtonKind::East, 1 };
    case SDL_CONTROLLER_BUTTON_X: return { ButtonKind::West, 2 };
    case SDL_CONTROLLER_BUTTON_Y: return { ButtonKind::North, 3 };
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return { ButtonKind::LeftTrigger, 4 };
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return { ButtonKind::RightTrigger, 5 };
    case SDL_CONTROLLER_BUTTON_BACK: return { ButtonKind::Select, 8 };
    case SDL_CONTROLLER_BUTTON_START: return { ButtonKind::Start, 9 };
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return { ButtonKind::LeftThumb, 10 };
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return { ButtonKind::RightThumb, 11 };
    case SDL_CONTROLLER_BUTTON_GUIDE: return { ButtonKind::Mode, 12 };
    case SDL_CONTROLLER_BUTTON_TOUCHPAD: return { ButtonKind::Unknown, native_code::TOUCHPAD };
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return { ButtonKind::DPadUp, 14 };
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return { ButtonKind::DPadDown, 15 };
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return { ButtonKind::DPadLeft, 16 };
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return { ButtonKind::DPadRight, 17 };
    case SDL_CONTROLLER_BUTTON_MISC1: return { ButtonKind::Unknown, native_code::FIRST_EXTRA };
    default: break;
    }
    // The four paddles follow the share button.
    auto extra = static_cast<int>(button) - SDL_CONTROLLER_BUTTON_PADDLE1 + native_code::FIRST_EXTRA + 1;
    // PADDLE1 gives 19 and PADDLE4 gives 22, just after the 18 of the share button. The clamp
    // keeps an unforeseen button number from wrapping round in the 8-bit code.
    return { ButtonKind::Unknown, static_cast<std::uint8_t>(std::clamp(extra, 0, 255)) };
}

float unit(Sint16 value)
{
    // A Sint16 reaches -32768, which divided by 32767 falls just below -1, hence the clamp.
    return std::clamp(static_cast<float>(value) / 32767.0F, -1.0F, 1.0F);
}

// Each entry of m_devices holds one open SDL handle, closed once: on removal, or in the destructor
// for those still present.
class SdlBackend final : public ControllerBackend {
public:
    explicit SdlBackend(std::shared_ptr<const SdlLibrary> sdl)
        : m_sdl(std::move(sdl))
    {
    }

    ~SdlBackend() override
    {
        // The handles must be closed while SDL is still initialised, so this comes before the quit
        // calls. The library itself stays loaded until m_sdl is destroyed, after this body.
        for (auto& [id, device] : m_devices)
            close(device);
        m_sdl->SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
        m_sdl->SDL_Quit();
    }

    void open_present()
    {
        // Devices found here are reported through list(), not by Connected events.
        for (int index = 0; index < m_sdl->SDL_NumJoysticks(); ++index)
            open(index);
        // The added events of the devices just opened would announce them twice.
        m_sdl->SDL_FlushEvents(SDL_JOYDEVICEADDED, SDL_JOYDEVICEADDED);
        // A pad with a mapping is announced under both event types, so both are flushed.
        m_sdl->SDL_FlushEvents(SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEADDED);
    }

    std::vector<ControllerDescription> list() override
    {
        std::vector<ControllerDescription> found;
        for (const auto& [id, device] : m_devices)
            found.push_back(describe_device(id, device));
        return found;
    }

    std::optional<ControllerDescription> describe(std::uint64_t id) override
    {
        // The id is a widened SDL_JoystickID, so the cast gives back the original. Once a removal
        // has been translated, the device is no longer found.
        auto found = m_devices.find(static_cast<SDL_JoystickID>(id));
        if (found == m_devices.end())
            return std::nullopt;
        return describe_device(found->first, found->second);
    }

    std::optional<ControllerEvent> poll() override
    {
        // One SDL event may yield no event of ours, one, or two (a hat), so this loops until
        // something is queued or SDL has nothing left. Translating only when the queue is empty
        // keeps m_devices at most one SDL event ahead of what the caller has seen.
        while (m_pending.empty()) {
            SDL_Event event;
            if (!m_sdl->SDL_PollEvent(&event))
                return std::nullopt;
            translate(event);
        }
        auto next = m_pending.front();
        m_pending.pop_front();
        return next;
    }

private:
    struct Device {
        SDL_GameController* controller { nullptr };
        SDL_Joystick* joystick { nullptr }; // the controller's own, or a joystick without mapping
    };

    ControllerDescription describe_device(SDL_JoystickID id, const Device& device) const
    {
        ControllerDescription description;
        description.id = static_cast<std::uint64_t>(id);
        // Only a game controller is asked for its name; a plain joystick keeps the empty one.
        if (device.controller) {
            if (const char* name = m_sdl->SDL_GameControllerName(device.controller))
                description.name = name;
            description.connected = m_sdl->SDL_GameControllerGetAttached(device.controller) == SDL_TRUE;
        } else {
            description.connected = m_sdl->SDL_JoystickGetAttached(device.joystick) == SDL_TRUE;
        }
        auto guid = m_sdl->SDL_JoystickGetGUID(device.joystick);
        std::memcpy(description.guid.data(), guid.data, description.guid.size());
        description.vendor = m_sdl->SDL_JoystickGetVendor(device.joystick);
        description.product = m_sdl->SDL_JoystickGetProduct(device.joystick);
        return description;
    }

    void close(Device& device) const
    {
        // A controller's joystick belongs to it and goes with it, so only one of the two handles
        // is closed.
        if (device.controller)
            m_sdl->SDL_GameControllerClose(device.controller);
        else if (device.joystick)
            m_sdl->SDL_JoystickClose(device.joystick);
    }

    // Opens the device at a device index and returns its instance id only if it is new in
    // m_devices. An index shifts as devices come and go, while an instance id stays the same for
    // the whole connection, which is why the map uses the latter.
    std::optional<SDL_JoystickID> open(int index)
    {
        Device device;
        if (m_sdl->SDL_IsGameController(index)) {
            device.controller = m_sdl->SDL_GameControllerOpen(index);
            if (device.controller)
                device.joystick = m_sdl->SDL_GameControllerGetJoystick(device.controller);
        } else {
            device.joystick = m_sdl->SDL_JoystickOpen(index);
        }
        // Nothing could be opened; the caller then announces no connection.
        if (!device.joystick)
            return std::nullopt;
        auto id = m_sdl->SDL_JoystickInstanceID(device.joystick);
        if (m_devices.contains(id)) {
            close(device); // opened again: SDL counts references
            return std::nullopt;
        }
        m_devices.emplace(id, device);
        return id;
    }

    // SDL sends raw joystick events for mapped controllers too. Without this test each of their
    // presses would be reported twice, once raw and once mapped. An id that is not open also gives
    // false.
    bool is_plain_joystick(SDL_JoystickID id) const
    {
        auto found = m_devices.find(id);
        return found != m_devices.end() && !found->second.controller;
    }

    void push(ControllerEvent event) { m_pending.push_back(event); }

    void translate(const SDL_Event& event)
    {
        using Kind = ControllerEvent::Kind;
        switch (event.type) {
        case SDL_JOYDEVICEADDED:
            // Controllers with a mapping announce themselves once more below.
            if (!m_sdl->SDL_IsGameController(event.jdevice.which)) {
                // In an added event `which` is a device index, as open() expects, not an instance
                // id.
                if (auto id = open(event.jdevice.which))
                    push({ static_cast<std::uint64_t>(*id), Kind::Connected });
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Also an index. A device that is already open gives no id and so no second Connected.
            if (auto id = open(event.cdevice.which))
                push({ static_cast<std::uint64_t>(*id), Kind::Connected });
            break;
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMOVED: {
            // Both arrive for a controller; the first one closes it.
            auto id = event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which;
            // Removal events carry the instance id, the key of the map, unlike the added events
            // above. The second removal of a pair finds nothing and stays silent.
            auto found = m_devices.find(id);
            if (found == m_devices.end())
                break;
            // Must come before the erase, which destroys the entry holding the handle.
            close(found->second);
            m_devices.erase(found);
            push({ static_cast<std::uint64_t>(id), Kind::Disconnected });
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            // The value stays 0 for these events; Pressed or Released says it all.
            auto mapped = mapped_button(event.cbutton.button);
            push({ static_cast<std::uint64_t>(event.cbutton.which),
                event.type == SDL_CONTROLLERBUTTONDOWN ? Kind::Pressed : Kind::Released, mapped.kind, AxisKind::Unknown,
                mapped.code });
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            ControllerEvent out { static_cast<std::uint64_t>(event.caxis.which), Kind::AxisChanged };
            auto value = event.caxis.value;
            // SDL's y axes grow downwards and ours upwards, so both are negated: a stick pushed
            // fully up reads -32768, becomes -1 in unit() and leaves as 1.
            switch (event.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX: out.axis = AxisKind::LeftStickX; out.value = unit(value); break;
            case SDL_CONTROLLER_AXIS_LEFTY: out.axis = AxisKind::LeftStickY; out.value = -unit(value); break;
            case SDL_CONTROLLER_AXIS_RIGHTX: out.axis = AxisKind::RightStickX; out.value = unit(value); break;
            case SDL_CONTROLLER_AXIS_RIGHTY: out.axis = AxisKind::RightStickY; out.value = -unit(value); break;
            // Triggers (0..32767) are analogue buttons.
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                // Code 6 is "left_trigger" in the native code table. A raw 16384 becomes about
                // 0.5, and the max holds the value to 0..1. Only the value is passed on: no
                // Pressed or Released is made here.
                out = { out.id, Kind::ValueChanged, ButtonKind::LeftTrigger2, AxisKind::Unknown, 6, std::max(0.0F, unit(value)) };
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                out = { out.id, Kind::ValueChanged, ButtonKind::RightTrigger2, AxisKind::Unknown, 7, std::max(0.0F, unit(value)) };
                break;
            // An axis without a kind of ours is still passed on, as AxisKind::Unknown.
            default: out.value = unit(value); break;
            }
            push(out);
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // The raw button index serves as the native code, so index 3 is named "north" and
            // index 20 "button_20", whatever is printed on the pad.
            if (is_plain_joystick(event.jbutton.which))
                push({ static_cast<std::uint64_t>(event.jbutton.which),
                    event.type == SDL_JOYBUTTONDOWN ? Kind::Pressed : Kind::Released, ButtonKind::Unknown,
                    AxisKind::Unknown, event.jbutton.button });
            break;
        case SDL_JOYHATMOTION:
            // Only the first hat acts as the d-pad; others are ignored.
            if (is_plain_joystick(event.jhat.which) && event.jhat.hat == 0) {
                auto id = static_cast<std::uint64_t>(event.jhat.which);
                auto hat = event.jhat.value;
                // The hat is a bit mask in which a diagonal sets two bits: right and up together
                // give x = 1 and y = 1.
                float x = (hat & SDL_HAT_RIGHT) ? 1.0F : (hat & SDL_HAT_LEFT) ? -1.0F : 0.0F;
                float y = (hat & SDL_HAT_UP) ? 1.0F : (hat & SDL_HAT_DOWN) ? -1.0F : 0.0F;
                // Both axes are sent on every hat motion, zeros included, since a direction let go
                // shows only as its axis returning to 0. Going from up-right to up sends x = 0, y
                // = 1.
                push({ id, Kind::AxisChanged, ButtonKind::Unknown, AxisKind::DPadX, 0, x });
                push({ id, Kind::AxisChanged, ButtonKind::Unknown, AxisKind::DPadY, 0, y });
            }
            break;
        default: break;
        }
    }

    std::shared_ptr<const SdlLibrary> m_sdl; // loaded for as long as this uses SDL
    // Holds open devices only, keyed by instance id.
    std::map<SDL_JoystickID, Device> m_devices;
    std::deque<ControllerEvent> m_pending;
};

}

Result<std::unique_ptr<ControllerBackend>> make_sdl_backend()
{
    auto sdl = KEMRA_TRY(SdlLibrary::load());
    // The hints are set before SDL_Init so that they are in force when the joystick code starts.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // There is no SDL window to hold the focus, and without this hint SDL drops joystick input
    // while unfocused.
    sdl->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (sdl->SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0)
        return Error { sdl->SDL_GetError() };
    // From here on the backend's destructor undoes the SDL_Init above, so it is made only once
    // that has succeeded.
    auto backend = std::make_unique<SdlBackend>(sdl);
    backend->open_present();
    return std::unique_ptr<ControllerBackend>(std::move(backend));
}

}
