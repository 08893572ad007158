/*
 * Keeps the controller list and the claim counts behind one mutex. Each method takes the lock
 * itself and the mutex is not recursive, so no method may call another while holding it.
 */
#include "gamepad/controller_registry.h"

namespace kemra::gamepad {

void ControllerRegistry::register_gamepad(GamepadInfo info)
{
    std::lock_guard lock(m_mutex);
    // Read before the move below empties the record.
    auto id = info.id;
    m_gamepads.insert_or_assign(id, std::move(info));
}

void ControllerRegistry::unregister_gamepad(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_gamepads.erase(id);
}

std::vector<GamepadInfo> ControllerRegistry::connected_gamepads() const
{
    std::lock_guard lock(m_mutex);
    std::vector<GamepadInfo> list;
    list.reserve(m_gamepads.size());
    for (const auto& [id, info] : m_gamepads)
        list.push_back(info);
    return list;
}

void ControllerRegistry::replace_all(std::vector<GamepadInfo> gamepads)
{
    std::lock_guard lock(m_mutex);
    m_gamepads.clear();
    for (auto& info : gamepads) {
        auto id = info.id;
        m_gamepads.insert_or_assign(id, std::move(info));
    }
}

void ControllerRegistry::claim(std::uint16_t vendor, std::uint16_t product)
{
    std::lock_guard lock(m_mutex);
    // A new pair starts at 0, so two devices of the same pair count 2 and need two releases.
    ++m_claims[{ vendor, product }];
}

void ControllerRegistry::release(std::uint16_t vendor, std::uint16_t product)
{
    std::lock_guard lock(m_mutex);
    auto found = m_claims.find({ vendor, product });
    // The entry must go at zero, because claimed() tests only for its presence.
    if (found != m_claims.end() && --found->second <= 0)
        m_claims.erase(found);
}

bool ControllerRegistry::claimed(std::uint16_t vendor, std::uint16_t product) const
{
    std::lock_guard lock(m_mutex);
    return m_claims.contains({ vendor, product });
}

void ControllerRegistry::emit_status(const EmitEvent& emit) const
{
    // The list is copied under the lock, but `emit` runs after its release and may call the
    // registry.
    if (emit)
        emit(STATUS_EVENT, gamepad_list_json(connected_gamepads()));
}

}
