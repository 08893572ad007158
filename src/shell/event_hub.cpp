/*
 * Carries events from the shell to page listeners and native handlers. Every emit variant ends in
 * send, which collects the matching receivers under the mutex, then posts page deliveries to the
 * main thread and calls native handlers directly on the emitting thread. Pages are held weakly, so
 * a listener does not keep its page alive. Observers and native handlers run after the mutex is
 * released and may therefore call back into the hub.
 */
#include "shell/event_hub.h"

#include "shell/main_thread.h"

#include <algorithm>

namespace kemra::shell {

Result<EventTarget> EventTarget::from_json(const Json& value)
{
    // Null means the same default target as the kind "Any".
    if (value.is_null())
        return EventTarget {};
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
        return Error { "invalid event target: expected an object with a kind" };
    auto kind = value["kind"].get<std::string>();
    if (kind == "Any")
        return EventTarget {};
    // All four kinds become one match by label, so a "Window" and a "Webview" listener with the
    // same label receive the same events.
    if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
        if (!value.contains("label") || !value["label"].is_string())
            return Error { "invalid event target: a label is required" };
        return EventTarget { EventTarget::Kind::AnyLabel, value["label"].get<std::string>() };
    }
    return Error::format("invalid event target kind `{}`", kind);
}

bool is_valid_event_name(std::string_view name)
{
    if (name.empty())
        return false;
    // The ranges are written out to accept ASCII only; isalnum would depend on the locale.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/'
            || c == ':' || c == '_';
    });
}

EventHub::EventHub(MainThread& main_thread)
    : m_main_thread(main_thread)
{
}

std::int64_t EventHub::listen(std::shared_ptr<PageSink> page, std::string event, EventTarget target, std::int64_t handler)
{
    std::int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_next_id++;
        // The event name is copied rather than moved because it is needed again below to tell the
        // observer.
        m_listeners.push_back({ id, event, std::move(target), handler, page });
    }
    // Must stay outside the locked block, since tell_observer takes the same mutex.
    tell_observer(event);
    return id;
}

void EventHub::unlisten(std::string_view event, std::int64_t event_id)
{
    {
        std::lock_guard lock(m_mutex);
        // Both the id and the event have to match: a right id with the wrong event name removes
        // nothing.
        std::erase_if(m_listeners, [&](const Listener& l) { return l.id == event_id && l.event == event; });
    }
    tell_observer(event);
}

void EventHub::listen_native(std::string event, std::function<void(const Json&)> handler)
{
    std::lock_guard lock(m_mutex);
    // Held through a shared pointer so that send can copy the pointer under the lock and call the
    // handler after releasing it.
    m_native_listeners.emplace_back(
        std::move(event), std::make_shared<const std::function<void(const Json&)>>(std::move(handler)));
}

void EventHub::forget_page(const PageSink* page)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_listeners, [&](const Listener& l) {
            auto held = l.page.lock();
            // Also sweeps out listeners whose page has already been destroyed, not just those of
            // the given page.
            return !held || held.get() == page;
        });
    }
    // The removed listeners may have belonged to several events, so every observer is told instead
    // of working out which ones changed.
    tell_observers();
}

void EventHub::observe_listeners(std::string event, std::function<void()> changed)
{
    std::lock_guard lock(m_mutex);
    m_observers.emplace_back(std::move(event), std::move(changed));
}

void EventHub::tell_observer(std::string_view event)
{
    std::function<void()> observer;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, changed] : m_observers) {
            if (name == event)
                observer = changed;
        }
    }
    // The observer gets no count and is also called when an unlisten removed nothing, so it has to
    // query the current state itself.
    if (observer)
        observer();
}

void EventHub::tell_observers()
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    for (const auto& observer : observers)
        observer();
}

std::size_t EventHub::page_listener_count(std::string_view event, std::string_view page_label) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_listeners.begin(), m_listeners.end(), [&](const Listener& l) {
        auto page = l.page.lock();
        // A listener whose page is gone does not count here, while listener_count includes it
        // until forget_page sweeps it out.
        return l.event == event && page && page->label() == page_label;
    }));
}

Result<void> EventHub::emit_to_page(std::string_view page_label, std::string_view event, const Json& payload)
{
    std::string label(page_label);
    // The null label switches off target filtering: only the page that holds the listener matters,
    // not the target it asked for.
    return send(event, payload, nullptr, &label);
}

std::size_t EventHub::listener_count(std::string_view event) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_listeners.begin(), m_listeners.end(), [&](const Listener& l) { return l.event == event; }));
}

Result<void> EventHub::emit(std::string_view event, const Json& payload)
{
    return send(event, payload, nullptr);
}

Result<void> EventHub::emit_to(std::string_view label, std::string_view event, const Json& payload)
{
    std::string target(label);
    return send(event, payload, &target);
}

Result<void> EventHub::send(
    std::string_view event, const Json& payload, const std::string* label, const std::string* page_label)
{
    if (!is_valid_event_name(event))
        return Error::format(
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`: `{}`", event);

    struct Delivery {
        std::weak_ptr<PageSink> page;
        std::int64_t handler;
        std::string text;
    };
    std::vector<Delivery> deliveries;
    std::vector<std::shared_ptr<const std::function<void(const Json&)>>> natives;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [name, handler] : m_native_listeners) {
            // Native handlers are matched by event name alone. They also receive events addressed
            // to one label or one page.
            if (name == event)
                natives.push_back(handler);
        }
        for (const auto& listener : m_listeners) {
            if (listener.event != event)
                continue;
            // With the label "main", a listener targeting "main" and one with the "Any" target
            // both pass, and one targeting "other" is skipped. Without a label, as in a plain
            // emit, the target is ignored and all three pass.
            if (label && listener.target.kind == EventTarget::Kind::AnyLabel && listener.target.label != *label)
                continue;
            if (page_label) {
                auto page = listener.page.lock();
                if (!page || page->label() != *page_label)
                    continue;
            }
            // Built anew for each receiver because the message carries that listener's own id.
            Json message { { "event", std::string(event) }, { "id", listener.id }, { "payload", payload } };
            // The replace handler puts a substitution character in place of invalid UTF-8, where
            // the default would throw and lose the event for everyone. The indent of -1 gives
            // compact text.
            deliveries.push_back({ listener.page, listener.handler, message.dump(-1, ' ', false, Json::error_handler_t::replace) });
        }
    }
    if (!deliveries.empty()) {
        // The texts are finished by now, so the payload need not outlive this call. A page
        // destroyed before the task runs is skipped, but a listener removed in the meantime still
        // has its queued message handed to the page.
        m_main_thread.post([deliveries = std::move(deliveries)] {
            for (const auto& delivery : deliveries) {
                if (auto page = delivery.page.lock())
                    page->deliver(delivery.handler, delivery.text);
            }
        });
    }
    // These run before send returns, so a slow handler holds up the emitter. The payload is passed
    // by reference, and a handler that needs it later must copy it.
    for (const auto& handler : natives)
        (*handler)(payload);
    return {};
}

}
