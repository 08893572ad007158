/*
 * Announces a fake Cast device through Avahi for as long as the returned object lives. Publishing
 * builds a poll, a client and an entry group, adds the service and its address record, commits
 * them, starts the poll thread and blocks until the group's state settles. The group callback
 * hands that state over under a mutex and wakes the waiting caller. Destruction stops the thread
 * before it frees what the thread uses.
 */
#include "fakes/cast_announcement.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <condition_variable>
#include <mutex>

namespace kemra::fakes {

namespace {

// The free function is part of the type, so the smart pointer has no deleter to store or to be
// given at run time.
template <auto Free>
struct AvahiFreer {
    template <typename T>
    void operator()(T* handle) const { Free(handle); }
};

class AvahiAnnouncement final : public CastAnnouncement {
public:
    ~AvahiAnnouncement() override
    {
        // Publishing can fail before the thread starts, and only a started poll may be stopped.
        // Once stopped, nothing else uses the group or client.
        if (m_poll_running)
            avahi_threaded_poll_stop(m_poll.get());
        // The group goes before its client: freeing a client also frees its groups, which would
        // leave `m_group` pointing at released memory.
        m_group.reset();
        m_client.reset();
    }

    // Meant to be called once per object. An early return leaves the members made so far to the
    // destructor.
    Result<void> publish(const std::string& instance, const std::optional<std::string>& friendly_name, std::uint16_t port)
    {
        m_poll.reset(avahi_threaded_poll_new());
        if (!m_poll)
            return Error { "avahi_threaded_poll_new failed" };
        int error = 0;
        m_client.reset(avahi_client_new(avahi_threaded_poll_get(m_poll.get()), AvahiClientFlags(0), nullptr, nullptr, &error));
        if (!m_client)
            return Error::format("Could not reach the Avahi daemon: {}", avahi_strerror(error));
        m_group.reset(avahi_entry_group_new(m_client.get(), on_group, this));
        if (!m_group)
            return failure("avahi_entry_group_new");

        // The port keeps the host names of several fakes apart: 8009 gives "fake-cast-8009.local".
        const std::string host = "fake-cast-" + std::to_string(port) + ".local";
        const std::string txt = friendly_name ? "fn=" + *friendly_name : "md=Fake Cast";
        if (avahi_entry_group_add_service(m_group.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                instance.c_str(), "_googlecast._tcp", nullptr, host.c_str(), port, txt.c_str(), "ve=05", nullptr)
            < 0)
            return failure("avahi_entry_group_add_service");
        AvahiAddress loopback {};
        avahi_address_parse("127.0.0.1", AVAHI_PROTO_INET, &loopback);
        // No reverse record: every fake's host name points at the same address.
        if (avahi_entry_group_add_address(m_group.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AVAHI_PUBLISH_NO_REVERSE,
                host.c_str(), &loopback)
            < 0)
            return failure("avahi_entry_group_add_address");
        if (avahi_entry_group_commit(m_group.get()) < 0)
            return failure("avahi_entry_group_commit");

        // Started after the setup, so the calls above need not take the poll's lock.
        if (avahi_threaded_poll_start(m_poll.get()) < 0)
            return Error { "avahi_threaded_poll_start failed" };
        m_poll_running = true;
        std::unique_lock lock(m_mutex);
        // Waits without a time limit. Established, collision and failure all end the wait, and
        // only the first counts as success.
        m_settled.wait(lock, [&] { return m_state != AVAHI_ENTRY_GROUP_UNCOMMITED && m_state != AVAHI_ENTRY_GROUP_REGISTERING; });
        if (m_state != AVAHI_ENTRY_GROUP_ESTABLISHED)
            return Error::format("The announcement of {} was withdrawn (state {})", instance, static_cast<int>(m_state));
        return {};
    }

private:
    // Reads the client's last error, so it may be used only once `m_client` is set.
    Error failure(const char* call) const
    {
        return Error::format("{}: {}", call, avahi_strerror(avahi_client_errno(m_client.get())));
    }

    // `self` is the announcement's address, so the object must stay in place while the group
    // exists.
    static void on_group(AvahiEntryGroup*, AvahiEntryGroupState state, void* self)
    {
        auto& announcement = *static_cast<AvahiAnnouncement*>(self);
        {
            std::lock_guard lock(announcement.m_mutex);
            announcement.m_state = state;
        }
        announcement.m_settled.notify_all();
    }

    // Declared before the client and group so that it is destroyed after them, as the client runs
    // on this poll.
    std::unique_ptr<AvahiThreadedPoll, AvahiFreer<avahi_threaded_poll_free>> m_poll;
    bool m_poll_running { false };
    std::unique_ptr<AvahiClient, AvahiFreer<avahi_client_free>> m_client;
    std::unique_ptr<AvahiEntryGroup, AvahiFreer<avahi_entry_group_free>> m_group;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    AvahiEntryGroupState m_state { AVAHI_ENTRY_GROUP_UNCOMMITED };
};

}

Result<std::unique_ptr<CastAnnouncement>> CastAnnouncement::publish(std::string instance,
    std::optional<std::string> friendly_name, std::uint16_t port)
{
    auto announcement = std::make_unique<AvahiAnnouncement>();
    if (auto published = announcement->publish(instance, friendly_name, port); !published)
        return published.release_error();
    return std::unique_ptr<CastAnnouncement>(std::move(announcement));
}

}
