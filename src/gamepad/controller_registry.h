#pragma once

#include "gamepad/controller_records.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace kemra::gamepad {

// The connected controllers of both listeners, by id, and the vendor:product
// pairs the HID listener reads itself: the standard listener leaves those
// alone so that one pad gives one stream. Any thread.
class ControllerRegistry {
public:
    void register_gamepad(GamepadInfo info);
    void unregister_gamepad(std::uint64_t id);
    std::vector<GamepadInfo> connected_gamepads() const;
    // Empties the registry and fills it with `gamepads`, under one lock.
    void replace_all(std::vector<GamepadInfo> gamepads);

    void claim(std::uint16_t vendor, std::uint16_t product);
    void release(std::uint16_t vendor, std::uint16_t product);
    bool claimed(std::uint16_t vendor, std::uint16_t product) const;

    // Emits "kemra://gamepad-status" with the whole list.
    void emit_status(const EmitEvent& emit) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, GamepadInfo> m_gamepads;
    std::map<std::pair<std::uint16_t, std::uint16_t>, int> m_claims; // open HID devices per pair
};

}
