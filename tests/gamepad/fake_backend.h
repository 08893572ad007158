/*
 * Stands in for the controller library, the event sink and the clock, so listener tests need
 * neither hardware nor waiting. A test fills `controllers` and queues `events`; the code under
 * test drains the queue through poll(), what it raises lands in EventLog, and time moves when the
 * test calls advance(). The backend takes no lock, while the log's methods lock its mutex.
 */
#pragma once

#include "core/json.h"
#include "gamepad/controller_backend.h"
#include "gamepad/stick_dpad.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::testing {

// A controller library whose controllers and events the test scripts.
class FakeControllerBackend final : public gamepad::ControllerBackend {
public:
    std::vector<gamepad::ControllerDescription> list() override
    {
        // The map is sorted by id, so the list comes out in ascending id order and tests can rely
        // on positions.
        std::vector<gamepad::ControllerDescription> all;
        for (const auto& [id, description] : controllers)
            all.push_back(description);
        return all;
    }
    std::optional<gamepad::ControllerEvent> poll() override
    {
        if (events.empty())
            return std::nullopt;
        auto next = events.front();
        events.pop_front();
        return next;
    }
    std::optional<gamepad::ControllerDescription> describe(std::uint64_t id) override
    {
        auto found = controllers.find(id);
        return found == controllers.end() ? std::nullopt : std::optional(found->second);
    }

    void axis(std::uint64_t id, gamepad::AxisKind kind, float value)
    {
        events.push_back({ id, gamepad::ControllerEvent::Kind::AxisChanged, gamepad::ButtonKind::Unknown, kind, 0, value });
    }

    std::map<std::uint64_t, gamepad::ControllerDescription> controllers;
    std::deque<gamepad::ControllerEvent> events;
};

// Records what the listeners raise.
struct EventLog {
    struct Event {
        std::string name;
        Json payload;
    };
    void add(std::string_view name, const Json& payload)
    {
        std::lock_guard lock(mutex);
        events.push_back({ std::string(name), payload });
    }
    std::vector<Json> named(const std::string& name)
    {
        std::lock_guard lock(mutex);
        std::vector<Json> found;
        for (const auto& event : events)
            if (event.name == name)
                found.push_back(event.payload);
        return found;
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        events.clear();
    }
    std::mutex mutex;
    std::vector<Event> events;
};

// A clock the test moves.
struct ManualClock {
    // Starts an hour after the clock's epoch, so a default-constructed time point lies well in the
    // past instead of being equal to now.
    gamepad::Clock::time_point now { gamepad::Clock::time_point() + std::chrono::hours(1) };
    void advance(std::chrono::milliseconds step) { now += step; }
};

}
