#pragma once

#include "dvr/recorder/recorder_shell.h"
#include "proxy/stream_relay.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kemra::dvr::testing {

// Records the events the recorder emits and answers settings-store keys from
// a map (or fails every read when `store_error` is set).
class FakeRecorderShell final : public RecorderShell {
public:
    Result<void> emit(std::string_view event, const Json& payload) override
    {
        std::function<void(const Json&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(event), payload);
            hook = on_emit;
        }
        m_changed.notify_all();
        if (hook)
            hook(payload);
        if (fail_emits)
            return Error { "no page" };
        return {};
    }

    Result<std::optional<Json>> settings_store_value(const std::string& key) override
    {
        std::lock_guard lock(m_mutex);
        if (store_error)
            return Error { *store_error };
        auto found = store.find(key);
        if (found == store.end())
            return std::optional<Json>();
        return std::optional<Json>(found->second);
    }

    std::shared_ptr<proxy::StreamRelay> stream_relay() override { return relay; }

    std::vector<std::pair<std::string, Json>> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The payloads of "dvr:event" seen so far, once at least `count` have come.
    std::vector<Json> wait_for_dvr_events(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return dvr_events_locked().size() >= count; });
        return dvr_events_locked();
    }

    std::map<std::string, Json> store;
    std::optional<std::string> store_error;
    bool fail_emits = false;
    std::function<void(const Json&)> on_emit; // called outside the lock, after recording
    std::shared_ptr<proxy::StreamRelay> relay; // none: FFmpeg gets stream addresses as they are

private:
    std::vector<Json> dvr_events_locked() const
    {
        std::vector<Json> list;
        for (const auto& [name, payload] : m_events) {
            if (name == "dvr:event")
                list.push_back(payload);
        }
        return list;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, Json>> m_events;
};

}
