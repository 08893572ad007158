/*
 * Shares one proxy route between threads: route() blocks while the state is pending, and set()
 * publishes a route, releases the waiters and then tells the listeners.
 */
#include "proxy/proxy_config.h"

namespace kemra::proxy {

ProxyConfig::ProxyConfig(Start start)
    : m_pending(start == Start::Pending)
{
}

void ProxyConfig::set(std::optional<net::ProxyRoute> route)
{
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        m_route = route;
        m_pending = false;
        listeners = m_listeners;
    }
    m_changed.notify_all();
    // Listeners run from a copy with the lock released, so one may call route() or on_change()
    // without deadlocking.
    for (const auto& listener : listeners)
        listener(route);
}

Result<std::optional<net::ProxyRoute>> ProxyConfig::route(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // The wait returns false only when a stop was requested while the state was still pending.
    if (!m_changed.wait(lock, stop, [this] { return !m_pending; }))
        return Error { texts::PROXY_NOT_READ };
    if (m_route && !net::is_usable_proxy_url(m_route->url))
        return Error { texts::UNUSABLE_PROXY };
    return m_route;
}

void ProxyConfig::on_change(Listener listener)
{
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(std::move(listener));
}

}
