/*
 * Browses for network services through the Avahi daemon and hands the results to a BrowseChannel
 * as events. Avahi runs the callbacks on its own poll thread: on_browse opens a resolver for a new
 * item, on_resolve stores what it found, and report() merges the items of one instance into a
 * ResolvedService. The maps and the channel pointer are guarded by the poll's lock, which
 * callbacks already hold and calls from outside take through PollLock. connect() must have
 * succeeded before browse() or stop_browse(), since both lock the poll.
 */
#include "cast/avahi_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace kemra::cast {

namespace {

// A deleter without state that carries its free function in its type, so the owners below can wrap
// Avahi's C handles; unique_ptr does not call it for null.
template <auto Free>
struct Freer {
    template <typename T>
    void operator()(T* handle) const { Free(handle); }
};

using ThreadedPollOwner = std::unique_ptr<AvahiThreadedPoll, Freer<avahi_threaded_poll_free>>;
using ClientOwner = std::unique_ptr<AvahiClient, Freer<avahi_client_free>>;
using ServiceBrowserOwner = std::unique_ptr<AvahiServiceBrowser, Freer<avahi_service_browser_free>>;
using ServiceResolverOwner = std::unique_ptr<AvahiServiceResolver, Freer<avahi_service_resolver_free>>;

// "_googlecast._tcp.local." -> "_googlecast._tcp" in "local".
std::pair<std::string, std::string> split_service_type(std::string_view service_type)
{
    std::string text(service_type);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    auto protocol = text.find("._tcp");
    if (protocol == std::string::npos)
        protocol = text.find("._udp");
    // The 5 is the length of `._tcp` or `._udp`, and 6 also skips the dot after it. A type with
    // nothing behind the protocol, such as `_googlecast._tcp`, falls back to the domain `local`.
    if (protocol == std::string::npos || protocol + 5 >= text.size())
        return { text, "local" };
    return { text.substr(0, protocol + 5), text.substr(protocol + 6) };
}

std::map<std::string, std::string> txt_properties(AvahiStringList* list)
{
    std::map<std::string, std::string> out;
    for (auto* item = list; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        // On success Avahi allocates the key and the value, which is why both are freed below; an
        // entry that cannot be split is skipped.
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0)
            continue;
        // The first of several equal keys wins. A key without a value is stored with an empty
        // string, and the size is passed because a value may contain zero bytes.
        out.try_emplace(key, value ? std::string(value, size) : std::string());
        avahi_free(key);
        avahi_free(value);
    }
    return out;
}

// Runs at most one browse at a time. Callbacks receive the object's address as `self`, so it must
// stay where it was built; copying is deleted for that reason too.
class AvahiBrowser final : public MdnsBrowser {
public:
    AvahiBrowser() = default;
    ~AvahiBrowser() override;
    AvahiBrowser(const AvahiBrowser&) = delete;
    AvahiBrowser& operator=(const AvahiBrowser&) = delete;

    Result<void> connect();

    Result<std::shared_ptr<BrowseChannel>> browse(std::string_view service_type) override;
    Result<void> stop_browse(std::string_view service_type) override;

private:
    // One browse result: an instance as seen on one interface and protocol,
    // each with a resolver of its own.
    using ItemKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string>;
    // The resolver is kept after its first answer so that later changes are reported as well. The
    // address is empty until an answer arrives and after a failure.
    struct Item {
        ServiceResolverOwner resolver;
        std::optional<MdnsAddress> address;
    };
    // What the resolvers of one instance found; its addresses are those of
    // all of its items.
    struct Instance {
        std::map<std::string, std::string> txt;
        std::uint16_t port { 0 };
    };

    static void on_client(AvahiClient* client, AvahiClientState state, void* self);
    static void on_browse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self);
    static void on_resolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
        const char* name, const char* type, const char* domain, const char* host_name, const AvahiAddress* address,
        uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self);

    // The rest runs with the poll's lock held (on its thread, or inside PollLock).
    void push(BrowseEvent event);
    void end_browse();
    void report(const std::string& name);
    std::string full_name(const std::string& name) const;

    // Destroyed in reverse order: resolvers and browser before the client,
    // the client before its poll.
    ThreadedPollOwner m_poll;
    // Set only once the event thread has started, so the destructor does not stop a thread that
    // never ran.
    bool m_poll_running { false };
    ClientOwner m_client;
    ServiceBrowserOwner m_browser;
    std::map<ItemKey, Item> m_items;
    std::map<std::string, Instance> m_instances;
    std::string m_type;
    std::string m_domain;
    // The channel of the latest browse, shared with the caller. It stays set after that browse
    // ends, until the next one replaces it.
    std::shared_ptr<BrowseChannel> m_events;
};

// Holds the poll's lock for calls from outside its thread.
class PollLock {
public:
    // Must not be constructed in a callback: the event thread holds this lock already and Avahi
    // does not allow it to lock again.
    explicit PollLock(AvahiThreadedPoll* poll)
        : m_poll(poll)
    {
        avahi_threaded_poll_lock(m_poll);
    }
    ~PollLock() { avahi_threaded_poll_unlock(m_poll); }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

private:
    AvahiThreadedPoll* m_poll;
};

// The thread stops first, so no callback can see the members while they go. Resolvers and browser
// must go before the client, because avahi_client_free also frees those still attached to it and
// the owners would free them again. Closing the channel comes last.
AvahiBrowser::~AvahiBrowser()
{
    if (m_poll_running)
        avahi_threaded_poll_stop(m_poll.get());
    m_items.clear();
    m_browser.reset();
    m_client.reset();
    if (m_events)
        m_events->close();
}

Result<void> AvahiBrowser::connect()
{
    m_poll.reset(avahi_threaded_poll_new());
    if (!m_poll)
        return Error { avahi_strerror(AVAHI_ERR_NO_MEMORY) };
    int error = 0;
    // Avahi may call on_client from inside this call, before m_client is set; that works because
    // the callback looks at m_browser first, which is still null. No lock is needed, as the thread
    // starts only afterwards.
    m_client.reset(avahi_client_new(avahi_threaded_poll_get(m_poll.get()), AvahiClientFlags(0), on_client, this, &error));
    if (!m_client)
        return Error { avahi_strerror(error) };
    if (avahi_threaded_poll_start(m_poll.get()) < 0)
        return Error { "Could not start the Avahi event thread" };
    m_poll_running = true;
    return {};
}

Result<std::shared_ptr<BrowseChannel>> AvahiBrowser::browse(std::string_view service_type)
{
    PollLock lock(m_poll.get());
    if (m_browser)
        return Error { "A browse is running already" };
    // Set before the browser is made and kept for its lifetime: full_name() and stop_browse() rely
    // on them.
    std::tie(m_type, m_domain) = split_service_type(service_type);
    m_browser.reset(avahi_service_browser_new(m_client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type.c_str(),
        m_domain.c_str(), AvahiLookupFlags(0), on_browse, this));
    if (!m_browser)
        return Error { avahi_strerror(avahi_client_errno(m_client.get())) };
    // The old channel is closed only after the new browser exists, so a failed start leaves it as
    // it was. No event can slip in before m_events is replaced, because the lock holds the
    // callbacks back.
    if (m_events)
        m_events->close();
    m_events = std::make_shared<BrowseChannel>();
    return m_events;
}

Result<void> AvahiBrowser::stop_browse(std::string_view service_type)
{
    PollLock lock(m_poll.get());
    // Compares the split form, so `_googlecast._tcp` also stops a browse started as
    // `_googlecast._tcp.local.`. After a browse has ended by failure m_browser is null and this
    // answers an error.
    if (!m_browser || split_service_type(service_type) != std::pair(m_type, m_domain))
        return Error { "No such browse is running" };
    end_browse();
    return {};
}

// The common end for a requested stop, a browser failure and a lost daemon. It resets m_browser,
// which lets browse() start again, and sends SearchStopped but leaves the channel open.
void AvahiBrowser::end_browse()
{
    m_items.clear();
    m_instances.clear();
    m_browser.reset();
    push(SearchStopped {});
}

void AvahiBrowser::push(BrowseEvent event)
{
    if (m_events)
        m_events->push(std::move(event));
}

std::string AvahiBrowser::full_name(const std::string& name) const
{
    return name + "." + m_type + "." + m_domain + ".";
}

// Sends the whole instance after every successful resolve, so a receiver can get the same full
// name repeatedly with a growing address list. An instance seen over IPv4 and IPv6 is first
// reported with one address, then with both; equal addresses are listed once.
void AvahiBrowser::report(const std::string& name)
{
    auto instance = m_instances.find(name);
    if (instance == m_instances.end())
        return;
    ResolvedService service;
    service.full_name = full_name(name);
    service.txt = instance->second.txt;
    service.port = instance->second.port;
    for (const auto& [key, item] : m_items) {
        if (std::get<2>(key) == name && item.address && std::find(service.addresses.begin(), service.addresses.end(), *item.address) == service.addresses.end())
            service.addresses.push_back(*item.address);
    }
    push(std::move(service));
}

void AvahiBrowser::on_client(AvahiClient*, AvahiClientState state, void* self)
{
    auto& browser = *static_cast<AvahiBrowser*>(self);
    // The daemon went away: every browse of this client has ended.
    if (state == AVAHI_CLIENT_FAILURE && browser.m_browser)
        browser.end_browse();
}

void AvahiBrowser::on_browse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
    const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self)
{
    auto& browser = *static_cast<AvahiBrowser*>(self);
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        ItemKey key { interface, protocol, name };
        // A repeated announcement keeps the existing resolver and sends no event.
        if (browser.m_items.contains(key))
            return;
        // The unspecified address protocol lets the answer be IPv4 or IPv6, whichever protocol the
        // item was seen on. If no resolver can be made, the item is not tracked, yet `found` is
        // still sent.
        ServiceResolverOwner resolver(avahi_service_resolver_new(browser.m_client.get(), interface, protocol, name, type,
            domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), on_resolve, self));
        if (resolver)
            browser.m_items.emplace(key, Item { std::move(resolver), std::nullopt });
        browser.push(OtherBrowseEvent { "found" });
        return;
    }
    case AVAHI_BROWSER_REMOVE:
        browser.m_items.erase(ItemKey { interface, protocol, name });
        // Text and port belong to the instance, so they go only with its last item: losing the
        // IPv6 item keeps them while the IPv4 one remains.
        if (std::none_of(browser.m_items.begin(), browser.m_items.end(), [&](const auto& item) { return std::get<2>(item.first) == name; }))
            browser.m_instances.erase(name);
        browser.push(OtherBrowseEvent { "removed" });
        return;
    case AVAHI_BROWSER_FAILURE:
        browser.end_browse();
        return;
    // Neither event ends the browse; later arrivals and removals still come through.
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        browser.push(OtherBrowseEvent { "all for now" });
        return;
    }
}

void AvahiBrowser::on_resolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiResolverEvent event,
    const char* name, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
    AvahiStringList* txt, AvahiLookupResultFlags, void* self)
{
    auto& browser = *static_cast<AvahiBrowser*>(self);
    auto item = browser.m_items.find(ItemKey { interface, protocol, name });
    // An answer for an item no longer in the map is ignored, so it cannot bring a removed instance
    // back.
    if (item == browser.m_items.end())
        return;
    // A resolver that failed (timed out) stays in place until the browser
    // reports the item gone; it keeps no address meanwhile.
    if (event != AVAHI_RESOLVER_FOUND || !address) {
        item->second.address.reset();
        return;
    }
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    MdnsAddress found;
    found.family = address->proto == AVAHI_PROTO_INET6 ? MdnsAddress::Family::IPv6 : MdnsAddress::Family::IPv4;
    found.text = text;
    // Avahi marks an unspecified interface with a negative index, which becomes 0 here.
    found.interface_index = interface > 0 ? static_cast<std::uint32_t>(interface) : 0;
    item->second.address = std::move(found);
    // The first answer creates the instance. Later ones, from whichever interface, overwrite text
    // and port, while addresses stay with their items.
    auto& instance = browser.m_instances[name];
    instance.txt = txt_properties(txt);
    instance.port = port;
    browser.report(name);
}

}

Result<std::unique_ptr<MdnsBrowser>> create_avahi_browser()
{
    auto browser = std::make_unique<AvahiBrowser>();
    // On failure the half-built browser is destroyed on return; its destructor copes with a
    // missing client and a thread that was not started.
    if (auto connected = browser->connect(); !connected)
        return connected.release_error();
    return std::unique_ptr<MdnsBrowser>(std::move(browser));
}

}
