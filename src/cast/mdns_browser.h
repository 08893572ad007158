#pragma once

#include "core/result.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kemra::cast {

// One address of a resolved service, as the browser found it.
struct MdnsAddress {
    enum class Family : std::uint8_t { IPv4, IPv6 };
    Family family { Family::IPv4 };
    std::string text;               // the numeric form, without a zone
    std::uint32_t interface_index { 0 }; // where it was seen; 0: unknown
    bool operator==(const MdnsAddress&) const = default;
};

// The textual address a connection can use: a link-local IPv6 address seen on
// a known interface gets "%" and that interface's index, since it means
// nothing without one.
std::string connectable_text(const MdnsAddress& address);

// A service instance with everything its resolvers found so far.
struct ResolvedService {
    std::string full_name; // instance, service type and domain: "Living Room._googlecast._tcp.local."
    std::map<std::string, std::string> txt;
    std::vector<MdnsAddress> addresses;
    std::uint16_t port { 0 };
};

// The browse was stopped; no further event follows.
struct SearchStopped { };

// Anything else the browser tells (search started, an instance found but not
// resolved yet, an instance gone); discovery does not act on these.
struct OtherBrowseEvent {
    std::string what;
};

using BrowseEvent = std::variant<ResolvedService, SearchStopped, OtherBrowseEvent>;

// The events of one browse, from the browser's thread to one reader. The
// browser closes it when it is released; the reader then sees the end.
class BrowseChannel {
public:
    void push(BrowseEvent event);
    void close();
    // The next event, waiting for one; none once closed and drained.
    std::optional<BrowseEvent> next();

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<BrowseEvent> m_events;
    bool m_closed { false };
};

// A multicast DNS browser. Each method may be called from any thread; events
// arrive on the browser's own thread. Releasing the browser ends every browse
// it runs and closes their channels.
class MdnsBrowser {
public:
    virtual ~MdnsBrowser() = default;

    // Starts browsing for a service type given with its domain
    // ("_googlecast._tcp.local.").
    virtual Result<std::shared_ptr<BrowseChannel>> browse(std::string_view service_type) = 0;
    // Stops that browse; its channel then reports SearchStopped.
    virtual Result<void> stop_browse(std::string_view service_type) = 0;
};

using MdnsBrowserFactory = std::function<Result<std::unique_ptr<MdnsBrowser>>()>;

}
