/*
 * Makes resolved addresses usable for a connection and passes browse events from the browser's
 * thread to one reader. The queue and its closed flag share one mutex; events queued before the
 * close are still handed out, later ones are dropped.
 */
#include "cast/mdns_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

namespace kemra::cast {

namespace {

bool is_link_local_ipv6(const std::string& text)
{
    in6_addr address {};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1)
        return false;
    // The range is fe80::/10: only the top two bits of the second byte count, so febf::1 passes
    // and fec0::1 does not.
    return address.s6_addr[0] == 0xfe && (address.s6_addr[1] & 0xc0) == 0x80;
}

}

std::string connectable_text(const MdnsAddress& address)
{
    if (address.family == MdnsAddress::Family::IPv6 && address.interface_index != 0 && is_link_local_ipv6(address.text))
        return address.text + "%" + std::to_string(address.interface_index);
    return address.text;
}

void BrowseChannel::push(BrowseEvent event)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_events.push_back(std::move(event));
    }
    m_ready.notify_one();
}

void BrowseChannel::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_all();
}

std::optional<BrowseEvent> BrowseChannel::next()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return !m_events.empty() || m_closed; });
    if (m_events.empty())
        return std::nullopt;
    auto event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

}
