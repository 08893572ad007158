// Runs under tests/support/private-mdns, which points the system bus at a
// private Avahi daemon.
#include "cast/avahi_browser.h"
#include "cast/discovery.h"

#include "fakes/cast_announcement.h"
#include "fakes/fake_cast_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace kemra::cast {
namespace {

// The device lists discovery reported, waited for by what they hold.
class Recorder {
public:
    DevicesSink sink()
    {
        // Each report replaces the one before, so it is read as the full list of devices and not
        // as a change to it.
        return [this](const std::vector<CastDevice>& devices) {
            std::lock_guard lock(m_mutex);
            m_last = devices;
            m_changed.notify_all();
        };
    }
    std::vector<CastDevice> wait_until(const std::function<bool(const std::vector<CastDevice>&)>& done)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tried before the first wait, so a report that came earlier counts.
        // There is no time limit: a device that never appears shows as a test that does not end.
        m_changed.wait(lock, [&] { return done(m_last); });
        return m_last;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CastDevice> m_last;
};

bool lists(const std::vector<CastDevice>& devices, const CastDevice& device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

TEST(AvahiDiscovery, FindsAnnouncedDevicesWithAndWithoutFriendlyName)
{
    // Without this variable the client would use the machine's normal system bus, where real
    // devices on the network could enter the list.
    ASSERT_NE(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), nullptr) << "run under tests/support/private-mdns";
    fakes::FakeCastDevice named_device;
    fakes::FakeCastDevice bare_device;
    // Both devices listen at the same time and so have different ports, which keeps the two
    // instance names apart.
    const auto named_instance = "fake-cast-" + std::to_string(named_device.port());
    const auto bare_instance = "fake-cast-" + std::to_string(bare_device.port());
    auto named = fakes::CastAnnouncement::publish(named_instance, "Living Room TV", named_device.port());
    ASSERT_TRUE(named) << named.error().message;
    auto bare = fakes::CastAnnouncement::publish(bare_instance, std::nullopt, bare_device.port());
    ASSERT_TRUE(bare) << bare.error().message;

    CastManager manager;
    Recorder recorder;
    ASSERT_TRUE(start_mdns_discovery(manager, recorder.sink()));

    const CastDevice expected_named { named_instance + "._googlecast._tcp.local.", "Living Room TV", "127.0.0.1", named_device.port() };
    const auto bare_id = bare_instance + "._googlecast._tcp.local.";
    // The id is the full service name with its closing dot. With no friendly name announced, the
    // id also serves as the display name, hence bare_id twice.
    const CastDevice expected_bare { bare_id, bare_id, "127.0.0.1", bare_device.port() };
    // Devices may be found one at a time, so an early report can hold just one; this waits for a
    // single list that holds both.
    auto devices = recorder.wait_until([&](const auto& list) { return lists(list, expected_named) && lists(list, expected_bare); });
    EXPECT_EQ(devices.size(), 2u);
    {
        // The lock ends with this block, because stop_mdns_discovery has to empty the same list
        // and the mutex is locked again after it.
        std::lock_guard lock(manager.devices.mutex);
        EXPECT_EQ(manager.devices.value, devices);
    }

    stop_mdns_discovery(manager);
    std::lock_guard lock(manager.devices.mutex);
    EXPECT_TRUE(manager.devices.value.empty());
}

// Run with the system bus pointing where no daemon listens.
TEST(AvahiDiscoveryWithoutDaemon, FailsWithAvahisText)
{
    CastManager manager;
    // No sink is needed, since the start fails before there is a device to report.
    auto started = start_mdns_discovery(manager, nullptr);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "Failed to create mDNS daemon: Daemon not running");
    std::lock_guard lock(manager.discovering.mutex);
    // A failed start must not leave the manager marked as discovering.
    EXPECT_FALSE(manager.discovering.value);
}

}
}
