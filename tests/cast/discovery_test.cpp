#include "cast/discovery.h"

#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kemra::cast {
namespace {

using Family = MdnsAddress::Family;

MdnsAddress v4(std::string text) { return { Family::IPv4, std::move(text), 2 }; }
MdnsAddress v6(std::string text, std::uint32_t interface_index = 2) { return { Family::IPv6, std::move(text), interface_index }; }

ResolvedService service(std::string instance, std::optional<std::string> fn, std::vector<MdnsAddress> addresses, std::uint16_t port = 8009)
{
    ResolvedService out;
    out.full_name = instance + "._googlecast._tcp.local.";
    if (fn)
        out.txt["fn"] = *fn;
    out.txt["md"] = "Chromecast";
    out.addresses = std::move(addresses);
    out.port = port;
    return out;
}

// Runs the discovery thread's body to its end over a fixed script of events.
std::vector<CastDevice> fold(std::vector<BrowseEvent> script, CastManager& manager, std::vector<std::vector<CastDevice>>* emitted = nullptr)
{
    auto events = std::make_shared<BrowseChannel>();
    for (auto& event : script)
        events->push(std::move(event));
    events->push(SearchStopped {});
    cast_discovery_thread(events, manager, [&](const std::vector<CastDevice>& devices) {
        if (emitted)
            emitted->push_back(devices);
    });
    std::lock_guard lock(manager.devices.mutex);
    return manager.devices.value;
}

struct FoldCase {
    const char* what;
    std::vector<BrowseEvent> script;
    std::vector<CastDevice> expected;
};

class DiscoveryFold : public ::testing::TestWithParam<FoldCase> { };

TEST_P(DiscoveryFold, ListsTheResolvedDevices)
{
    CastManager manager;
    EXPECT_EQ(fold(GetParam().script, manager), GetParam().expected);
}

const std::string KITCHEN = "Kitchen-1a2b._googlecast._tcp.local.";
const std::string HALL = "Hall-3c4d._googlecast._tcp.local.";

INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryFold,
    ::testing::Values(
        FoldCase { "re-resolve in place, order kept",
            { service("Kitchen-1a2b", "Kitchen", { v4("192.168.1.20") }), service("Hall-3c4d", "Hall", { v4("192.168.1.30") }),
                service("Kitchen-1a2b", "Kitchen", { v4("192.168.1.21") }, 8010) },
            { { KITCHEN, "Kitchen", "192.168.1.21", 8010 }, { HALL, "Hall", "192.168.1.30", 8009 } } },
        FoldCase { "same friendly name: one entry holding the last one",
            { service("Kitchen-1a2b", "TV", { v4("192.168.1.20") }), service("Hall-3c4d", "TV", { v4("192.168.1.30") }, 8020) },
            { { HALL, "TV", "192.168.1.30", 8020 } } },
        FoldCase { "no fn: listed under the full name",
            { service("Kitchen-1a2b", std::nullopt, { v4("192.168.1.20") }) }, { { KITCHEN, KITCHEN, "192.168.1.20", 8009 } } },
        FoldCase { "empty fn is a name",
            { service("Kitchen-1a2b", "", { v4("192.168.1.20") }) }, { { KITCHEN, "", "192.168.1.20", 8009 } } },
        FoldCase { "IPv6 only, global", { service("Kitchen-1a2b", "Kitchen", { v6("2001:db8::20") }) },
            { { KITCHEN, "Kitchen", "2001:db8::20", 8009 } } },
        FoldCase { "IPv6 only, link-local gets its interface",
            { service("Kitchen-1a2b", "Kitchen", { v6("fe80::1c2:3ff:fe04:506", 3) }) },
            { { KITCHEN, "Kitchen", "fe80::1c2:3ff:fe04:506%3", 8009 } } },
        FoldCase { "link-local without an interface stays bare",
            { service("Kitchen-1a2b", "Kitchen", { v6("fe80::1", 0) }) }, { { KITCHEN, "Kitchen", "fe80::1", 8009 } } },
        FoldCase { "both families: the IPv4 one even when listed later",
            { service("Kitchen-1a2b", "Kitchen", { v6("fe80::1"), v6("2001:db8::20"), v4("192.168.1.20"), v4("192.168.1.22") }) },
            { { KITCHEN, "Kitchen", "192.168.1.20", 8009 } } },
        FoldCase { "no address, or an empty one: ignored",
            { service("Kitchen-1a2b", "Kitchen", {}), service("Hall-3c4d", "Hall", { v4("") }) }, {} },
        FoldCase { "other events ignored",
            { OtherBrowseEvent { "found" }, service("Hall-3c4d", "Hall", { v4("192.168.1.30") }), OtherBrowseEvent { "removed" } },
            { { HALL, "Hall", "192.168.1.30", 8009 } } }),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Discovery, EmitsTheWholeListAfterEachResolvedDeviceAndLogsIt)
{
    CastManager manager;
    testing::CapturedLog log({ "kemra::cast" });
    std::vector<std::vector<CastDevice>> emitted;
    fold({ service("Kitchen-1a2b", "Kit\x1b[31mchen", { v4("192.168.1.20") }), OtherBrowseEvent { "found" },
             service("Hall-3c4d", "Hall", { v4("192.168.1.30") }) },
        manager, &emitted);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].size(), 1u);
    EXPECT_EQ(emitted[1].size(), 2u);
    EXPECT_EQ(emitted[0][0].name, "Kit\x1b[31mchen");
    EXPECT_NE(log.text().find("[Cast] Discovered Chromecast device: Kit[31mchen (192.168.1.20:8009)"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[Cast] Discovered Chromecast device: Hall (192.168.1.30:8009)"), std::string::npos);
}

// A browser whose events the test sends; it records what discovery asked of it.
struct ScriptLog {
    std::mutex mutex;
    int created { 0 };
    int released { 0 };
    std::vector<std::string> calls;
    std::shared_ptr<BrowseChannel> events;
};

class ScriptedBrowser final : public MdnsBrowser {
public:
    explicit ScriptedBrowser(std::shared_ptr<ScriptLog> log, std::optional<std::string> browse_error)
        : m_log(std::move(log))
        , m_browse_error(std::move(browse_error))
    {
    }
    ~ScriptedBrowser() override
    {
        std::lock_guard lock(m_log->mutex);
        ++m_log->released;
        if (m_log->events)
            m_log->events->close();
    }
    Result<std::shared_ptr<BrowseChannel>> browse(std::string_view type) override
    {
        std::lock_guard lock(m_log->mutex);
        m_log->calls.push_back("browse " + std::string(type));
        if (m_browse_error)
            return Error { *m_browse_error };
        m_log->events = std::make_shared<BrowseChannel>();
        return m_log->events;
    }
    Result<void> stop_browse(std::string_view type) override
    {
        std::lock_guard lock(m_log->mutex);
        m_log->calls.push_back("stop " + std::string(type));
        m_log->events->push(SearchStopped {});
        return {};
    }

private:
    std::shared_ptr<ScriptLog> m_log;
    std::optional<std::string> m_browse_error;
};

// The devices lists discovery reported, waited for in order.
class Recorder {
public:
    DevicesSink sink()
    {
        return [this](const std::vector<CastDevice>& devices) {
            std::lock_guard lock(m_mutex);
            m_lists.push_back(devices);
            m_changed.notify_all();
        };
    }
    std::vector<CastDevice> wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_lists.size() >= count; });
        return m_lists[count - 1];
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_lists.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<CastDevice>> m_lists;
};

struct ScriptedDiscovery : ::testing::Test {
    std::shared_ptr<ScriptLog> log = std::make_shared<ScriptLog>();
    std::optional<std::string> create_error;
    std::optional<std::string> browse_error;
    CastManager manager;
    Recorder recorder;

    Result<void> start()
    {
        return start_mdns_discovery(manager, recorder.sink(), [this]() -> Result<std::unique_ptr<MdnsBrowser>> {
            {
                std::lock_guard lock(log->mutex);
                ++log->created;
            }
            if (create_error)
                return Error { *create_error };
            return std::unique_ptr<MdnsBrowser>(std::make_unique<ScriptedBrowser>(log, browse_error));
        });
    }
    std::vector<CastDevice> devices()
    {
        std::lock_guard lock(manager.devices.mutex);
        return manager.devices.value;
    }
    bool discovering()
    {
        std::lock_guard lock(manager.discovering.mutex);
        return manager.discovering.value;
    }
    void TearDown() override { stop_mdns_discovery(manager); }
};

TEST_F(ScriptedDiscovery, TwoStartsMakeOneBrowserAndOneThread)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(start());
    EXPECT_TRUE(discovering());
    EXPECT_EQ(log->created, 1);
    EXPECT_EQ(log->calls, std::vector<std::string> { "browse _googlecast._tcp.local." });

    log->events->push(service("Kitchen-1a2b", "Kitchen", { v4("192.168.1.20") }));
    EXPECT_EQ(recorder.wait_for(1).size(), 1u);
    EXPECT_EQ(devices().size(), 1u);
}

TEST_F(ScriptedDiscovery, StopEndsTheBrowseReleasesTheBrowserAndEmptiesTheList)
{
    ASSERT_TRUE(start());
    log->events->push(service("Kitchen-1a2b", "Kitchen", { v4("192.168.1.20") }));
    recorder.wait_for(1);

    stop_mdns_discovery(manager);
    EXPECT_FALSE(discovering());
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(log->calls, (std::vector<std::string> { "browse _googlecast._tcp.local.", "stop _googlecast._tcp.local." }));
    EXPECT_EQ(log->released, 1);

    // A later start runs a new browser with a list of its own.
    ASSERT_TRUE(start());
    EXPECT_EQ(log->created, 2);
    log->events->push(service("Hall-3c4d", "Hall", { v4("192.168.1.30") }));
    EXPECT_EQ(recorder.wait_for(2), (std::vector<CastDevice> { { HALL, "Hall", "192.168.1.30", 8009 } }));
}

TEST_F(ScriptedDiscovery, AnEndedBrowseKeepsTheLastListUntilStopped)
{
    ASSERT_TRUE(start());
    log->events->push(service("Kitchen-1a2b", "Kitchen", { v4("192.168.1.20") }));
    log->events->push(SearchStopped {});
    log->events->push(service("Hall-3c4d", "Hall", { v4("192.168.1.30") }));
    recorder.wait_for(1);
    // The list was written before it was reported, and the thread reads nothing after the end.
    EXPECT_EQ(devices(), (std::vector<CastDevice> { { KITCHEN, "Kitchen", "192.168.1.20", 8009 } }));
    stop_mdns_discovery(manager); // waits for the thread
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_TRUE(devices().empty());
}

TEST_F(ScriptedDiscovery, FailuresLeaveDiscoveryStopped)
{
    struct Case {
        std::optional<std::string> create_error;
        std::optional<std::string> browse_error;
        std::string expected;
        int released;
    };
    for (const auto& c : { Case { "Daemon not running", std::nullopt, "Failed to create mDNS daemon: Daemon not running", 0 },
             Case { std::nullopt, "Bad state", "Failed to browse: Bad state", 1 } }) {
        SCOPED_TRACE(c.expected);
        log = std::make_shared<ScriptLog>();
        create_error = c.create_error;
        browse_error = c.browse_error;
        auto started = start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, c.expected);
        EXPECT_FALSE(discovering());
        EXPECT_EQ(log->released, c.released);
    }
    // And a later start tries again.
    log = std::make_shared<ScriptLog>();
    create_error.reset();
    browse_error.reset();
    ASSERT_TRUE(start());
    EXPECT_EQ(log->created, 1);
}

}
}
