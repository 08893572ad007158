#include "shell/event_hub.h"

#include "shell/main_thread.h"

#include <algorithm>

namespace kemra::shell {

Result<EventTarget> EventTarget::from_json(const Json& value)
{
    if (value.is_null())
        return EventTarget {};
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
        return Error { "invalid event target: expected an object with a kind" };
    auto kind = value["kind"].get<std::string>();
    if (kind == "Any")
        return EventTarget {};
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
    std::lock_guard lock(m_mutex);
    auto id = m_next_id++;
    m_listeners.push_back({ id, std::move(event), std::move(target), handler, page });
    return id;
}

void EventHub::unlisten(std::string_view event, std::int64_t event_id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.id == event_id && l.event == event; });
}

void EventHub::listen_native(std::string event, std::function<void(const Json&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_native_listeners.emplace_back(
        std::move(event), std::make_shared<const std::function<void(const Json&)>>(std::move(handler)));
}

void EventHub::forget_page(const PageSink* page)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) {
        auto held = l.page.lock();
        return !held || held.get() == page;
    });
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

Result<void> EventHub::send(std::string_view event, const Json& payload, const std::string* label)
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
            if (name == event)
                natives.push_back(handler);
        }
        for (const auto& listener : m_listeners) {
            if (listener.event != event)
                continue;
            if (label && listener.target.kind == EventTarget::Kind::AnyLabel && listener.target.label != *label)
                continue;
            Json message { { "event", std::string(event) }, { "id", listener.id }, { "payload", payload } };
            deliveries.push_back({ listener.page, listener.handler, message.dump(-1, ' ', false, Json::error_handler_t::replace) });
        }
    }
    if (!deliveries.empty()) {
        m_main_thread.post([deliveries = std::move(deliveries)] {
            for (const auto& delivery : deliveries) {
                if (auto page = delivery.page.lock())
                    page->deliver(delivery.handler, delivery.text);
            }
        });
    }
    for (const auto& handler : natives)
        (*handler)(payload);
    return {};
}

}
