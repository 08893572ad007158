/*
 * Turns controller events from the backend into button and stick events, and keeps the registry's
 * list of pads in step. The begin call records the pads already present; after that each pass
 * drains the event queue through handle, which sends buttons at once but only stores axis values.
 * The pass then compares claims with what is registered and derives stick and d-pad output from
 * the stored values. Those values are shared by all pads, so the pad that last moved a known axis
 * lends its name and id to the d-pad and right-stick events.
 */
#include "gamepad/standard_listener.h"

#include "core/log.h"

#include <cmath>

namespace kemra::gamepad {

namespace {

// The comparison is strict: an axis at exactly 0.4 counts as centred.
constexpr float DPAD_AXIS_THRESHOLD = 0.4F;
constexpr float TRIGGER_PRESSED_ABOVE = 0.4F;
constexpr float RIGHT_STICK_DEADZONE = 0.12F;

}

// The throttle's start time comes from the moved-in options, so m_options must stay declared
// before m_throttle in the class. The now function is called here untested and must be set.
StandardListener::StandardListener(ControllerBackend& backend, ControllerRegistry& registry, Options options)
    : m_backend(backend)
    , m_registry(registry)
    , m_options(std::move(options))
    , m_logger(log::logger("kemra::gamepad"))
    , m_throttle(m_options.now())
{
}

GamepadInfo StandardListener::info_of(const ControllerDescription& description) const
{
    return GamepadInfo { description.id, description.name.empty() ? UNNAMED_CONTROLLER : description.name,
        description.connected, uuid_text(description.guid) };
}

// An id that was never recorded counts as unclaimed, so its events are let through.
bool StandardListener::claimed(std::uint64_t id) const
{
    auto found = m_known.find(id);
    return found != m_known.end()
        && m_registry.claimed(found->second.description.vendor, found->second.description.product);
}

void StandardListener::begin()
{
    std::vector<GamepadInfo> present;
    for (auto& description : m_backend.list()) {
        auto& known = m_known[description.id];
        known.description = description;
        // A claimed pad stays in m_known with registered false, which lets reconcile_claims
        // register it once the claim ends.
        if (m_registry.claimed(description.vendor, description.product))
            continue;
        auto info = info_of(description);
        m_logger->info("[gamepad] Detected gamepad: {} (ID: {})", info.name, info.id);
        present.push_back(std::move(info));
        known.registered = true;
    }
    m_registry.replace_all(std::move(present));
    m_registry.emit_status(m_options.emit);
}

// Tries the recorded name, then asks the backend, then falls back to the default. A pad recorded
// without a name is asked about again at each of its events.
std::string StandardListener::name_of(std::uint64_t id)
{
    auto found = m_known.find(id);
    if (found != m_known.end() && !found->second.description.name.empty())
        return found->second.description.name;
    if (auto description = m_backend.describe(id); description && !description->name.empty())
        return description->name;
    return UNNAMED_CONTROLLER;
}

void StandardListener::emit_button(
    const std::string& action, std::string_view label, bool pressed, std::uint64_t id, const std::string& name)
{
    if (m_options.debug)
        m_logger->info("[gamepad-debug] {} emit {} ({}) pressed={} id={}", name, action, label, pressed, id);
    if (m_options.emit)
        m_options.emit(BUTTON_EVENT, to_json(GamepadButtonEvent { action, std::string(label), pressed, id, name }));
}

void StandardListener::button(const ControllerEvent& event, const std::string& name, bool pressed)
{
    emit_button(gamepad_button_name(event.button, event.code), button_label(event.button), pressed, event.id, name);
}

void StandardListener::handle(const ControllerEvent& event)
{
    using Kind = ControllerEvent::Kind;
    // Connect and disconnect are handled before the claim check below, so m_known follows claimed
    // pads too.
    if (event.kind == Kind::Connected) {
        // If the backend cannot describe the pad, a record with just the id is used, and info_of
        // gives it the default name.
        auto description = m_backend.describe(event.id).value_or(ControllerDescription { event.id });
        description.connected = true;
        auto& known = m_known[event.id];
        known.description = description;
        auto info = info_of(description);
        m_logger->info("[gamepad] Connected: {} (ID: {})", info.name, info.id);
        // A pad the HID listener reads already is left to it: one stream per pad.
        if (!m_registry.claimed(description.vendor, description.product)) {
            m_registry.register_gamepad(std::move(info));
            known.registered = true;
            m_registry.emit_status(m_options.emit);
        }
        return;
    }
    if (event.kind == Kind::Disconnected) {
        m_logger->info("[gamepad] Disconnected: ID {}", event.id);
        m_known.erase(event.id);
        m_registry.unregister_gamepad(event.id);
        m_registry.emit_status(m_options.emit);
        return;
    }
    // Asked for each event, so a new claim silences the pad at once, even before reconcile_claims
    // has taken it off the list.
    if (claimed(event.id))
        return;

    auto name = name_of(event.id);
    switch (event.kind) {
    case Kind::Pressed: button(event, name, true); break;
    case Kind::Released: button(event, name, false); break;
    // An analogue value becomes a plain pressed flag: 0.41 is pressed, 0.39 is not. Nothing is
    // compared with the value before, so each change sends an event.
    case Kind::ValueChanged: button(event, name, event.value > TRIGGER_PRESSED_ABOVE); break;
    case Kind::AxisChanged: {
        if (m_options.debug)
            m_logger->info("[gamepad-debug] {} axis {} = {:.3f}", name, axis_label(event.axis), event.value);
        // Stays null for other axes, which then leave the current name and id alone.
        float* slot = nullptr;
        switch (event.axis) {
        case AxisKind::LeftStickX: slot = &m_left_x; break;
        case AxisKind::LeftStickY: slot = &m_left_y; break;
        case AxisKind::RightStickX: slot = &m_right_x; break;
        case AxisKind::RightStickY: slot = &m_right_y; break;
        case AxisKind::DPadX: slot = &m_dpad_x; break;
        case AxisKind::DPadY: slot = &m_dpad_y; break;
        default: break;
        }
        if (slot) {
            *slot = event.value;
            m_current_name = name;
            m_current_id = event.id;
        }
        break;
    }
    default: break; // repeats and anything else
    }
}

// Claims can change without a controller event, so this runs in each pass. The registered flag
// remembers what the registry was told last, which keeps a pad from being added or removed twice,
// and the status goes out once however many pads changed.
void StandardListener::reconcile_claims()
{
    bool changed = false;
    for (auto& [id, known] : m_known) {
        bool taken = m_registry.claimed(known.description.vendor, known.description.product);
        if (taken && known.registered) {
            m_registry.unregister_gamepad(id);
            known.registered = false;
            changed = true;
        } else if (!taken && !known.registered) {
            m_registry.register_gamepad(info_of(known.description));
            known.registered = true;
            changed = true;
        }
    }
    if (changed)
        m_registry.emit_status(m_options.emit);
}

bool StandardListener::pass()
{
    bool any = false;
    while (auto event = m_backend.poll()) {
        any = true;
        handle(*event);
    }
    reconcile_claims();

    auto now = m_options.now();
    // Runs without new events too, because the repeat of a held stick depends on time alone. These
    // presses carry id 0 and the name "Analog", and no release follows them.
    if (auto direction = m_stick.update(m_left_x, m_left_y, now))
        emit_button(*direction, "LeftStick", true, 0, "Analog");

    auto dpad = direction_of(m_dpad_x, m_dpad_y, DPAD_AXIS_THRESHOLD);
    // Only a change is sent, the old direction's release first. Going from up to right gives
    // dpad_up false, then dpad_right true.
    if (dpad != m_dpad_direction) {
        if (m_dpad_direction)
            emit_button(*m_dpad_direction, "DPad", false, m_current_id, m_current_name);
        if (dpad)
            emit_button(*dpad, "DPad", true, m_current_id, m_current_name);
        m_dpad_direction = dpad;
    }

    // The length of both axes counts: 0.1 and 0.1 give about 0.14 and pass, though neither does
    // alone. The throttle is asked after the deadzone test because a yes from it uses up the
    // interval.
    if (std::hypot(m_right_x, m_right_y) > RIGHT_STICK_DEADZONE && m_throttle.allow(now) && m_options.emit)
        m_options.emit(STICK_EVENT, to_json(GamepadStickEvent { m_right_x, m_right_y, m_current_id, m_current_name }));
    return any;
}

}
