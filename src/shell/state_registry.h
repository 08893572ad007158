#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kemra::shell {

// The managed state objects: one instance per type for the life of the process,
// looked up by type by command handlers.
class StateRegistry {
public:
    // Stores the object; a second object of the same type is dropped and false returned.
    template <typename T>
    bool manage(std::shared_ptr<T> state)
    {
        std::lock_guard lock(m_mutex);
        return m_states.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(state))).second;
    }

    template <typename T>
    std::shared_ptr<T> get() const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

}
