#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {

class MainThread;

// Where a listener wants its events from: every emitter ("Any"), or only events
// sent to one window label ("AnyLabel").
struct EventTarget {
    enum class Kind : std::uint8_t { Any, AnyLabel };
    Kind kind { Kind::Any };
    std::string label;

    static Result<EventTarget> from_json(const Json& value);
};

// One page (web view) that can receive callbacks. Called on the main thread only.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual const std::string& label() const = 0;
    virtual void deliver(std::int64_t callback_id, const std::string& json_text) = 0;
    // Bytes for a page callback, as base64 text; the page hands the callback a Uint8Array.
    virtual void deliver_bytes(std::int64_t callback_id, const std::string& base64) = 0;
};

bool is_valid_event_name(std::string_view name);

// The listeners of every page and the emission of named events to them.
class EventHub {
public:
    explicit EventHub(MainThread& main_thread);

    std::int64_t listen(std::shared_ptr<PageSink> page, std::string event, EventTarget target, std::int64_t handler);
    void unlisten(std::string_view event, std::int64_t event_id);
    // A native listener for the life of the process: called on the emitting
    // thread with each payload of the event, after the pages' deliveries are
    // queued, so it must not block.
    void listen_native(std::string event, std::function<void(const Json&)> handler);
    void forget_page(const PageSink* page);

    // Both may be called from any thread; delivery happens on the main thread.
    Result<void> emit(std::string_view event, const Json& payload);
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload);

    std::size_t listener_count(std::string_view event) const;
    // Listeners of `event` that the page with this label holds, whatever target they gave.
    std::size_t page_listener_count(std::string_view event, std::string_view page_label) const;
    // Only to listeners the page with this label holds: a listener of another
    // window, even one that listens to every target, gets nothing.
    Result<void> emit_to_page(std::string_view page_label, std::string_view event, const Json& payload);

    // Called on the thread that changed them, after the listeners of `event`
    // have changed (a listen, an unlisten, a page gone). One observer per event.
    void observe_listeners(std::string event, std::function<void()> changed);

private:
    struct Listener {
        std::int64_t id;
        std::string event;
        EventTarget target;
        std::int64_t handler;
        std::weak_ptr<PageSink> page;
    };

    Result<void> send(std::string_view event, const Json& payload, const std::string* label,
        const std::string* page_label = nullptr);
    void tell_observer(std::string_view event);
    void tell_observers();

    MainThread& m_main_thread;
    mutable std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    std::vector<std::pair<std::string, std::shared_ptr<const std::function<void(const Json&)>>>> m_native_listeners;
    std::int64_t m_next_id { 1 };
    std::vector<std::pair<std::string, std::function<void()>>> m_observers;
};

}
