/*
 * Finds Cast devices over mDNS and keeps the manager's device list up to date. Starting creates a
 * browser and a thread that reads its events, turns each resolved service into a device, stores
 * the list and passes it to the sink. Browser and thread live together in the manager's
 * mdns_daemon field, so releasing that one object ends both. Start and stop exclude each other
 * through the `discovering` lock.
 */
#include "cast/discovery.h"

#include "cast/avahi_browser.h"
#include "cast/logger.h"
#include "cast/session.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace kemra::cast {

namespace {

// The running browser together with the thread reading its events. Releasing
// it releases the browser first, which closes the channel and so ends the
// thread, then waits for the thread: nothing of a stopped discovery is left
// running to write the device list afterwards.
class DiscoveryRun final : public MdnsBrowser {
public:
    explicit DiscoveryRun(std::unique_ptr<MdnsBrowser> browser)
        : m_browser(std::move(browser))
    {
    }

    ~DiscoveryRun() override
    {
        m_browser.reset();
        // No thread exists when browsing failed before run() was called.
        if (m_thread.joinable())
            m_thread.join();
    }

    DiscoveryRun(const DiscoveryRun&) = delete;
    DiscoveryRun& operator=(const DiscoveryRun&) = delete;

    Result<std::shared_ptr<BrowseChannel>> browse(std::string_view service_type) override
    {
        return m_browser->browse(service_type);
    }
    Result<void> stop_browse(std::string_view service_type) override { return m_browser->stop_browse(service_type); }

    // To be called once at most: assigning to a std::thread that is still joinable terminates the
    // program.
    void run(std::function<void()> body) { m_thread = std::thread(std::move(body)); }

private:
    std::unique_ptr<MdnsBrowser> m_browser;
    std::thread m_thread;
};

}

// Builds a device from a resolved service, or nothing if it has no address that can be written as
// text. An IPv4 address wins wherever it stands: from an IPv6 address followed by an IPv4 one, the
// second is taken; from two IPv6 ones, the first. The name is the TXT entry "fn", or the full
// service name without it.
std::optional<CastDevice> cast_device_from(const ResolvedService& service)
{
    if (service.addresses.empty())
        return std::nullopt;
    auto chosen = std::find_if(service.addresses.begin(), service.addresses.end(),
        [](const MdnsAddress& address) { return address.family == MdnsAddress::Family::IPv4; });
    if (chosen == service.addresses.end())
        chosen = service.addresses.begin();
    CastDevice device;
    device.id = service.full_name;
    auto fn = service.txt.find("fn");
    device.name = fn != service.txt.end() ? fn->second : service.full_name;
    device.ip = connectable_text(*chosen);
    device.port = service.port;
    if (device.ip.empty())
        return std::nullopt;
    return device;
}

void cast_discovery_thread(const std::shared_ptr<BrowseChannel>& events, CastManager& manager, const DevicesSink& emit_devices)
{
    // The thread's own copy, which only it changes; the manager's list is overwritten from it
    // after each device.
    std::vector<CastDevice> found;
    while (auto event = events->next()) {
        if (std::holds_alternative<SearchStopped>(*event))
            break;
        const auto* service = std::get_if<ResolvedService>(&*event);
        // Other kinds of event say nothing about an address and are passed over.
        if (!service)
            continue;
        auto device = cast_device_from(*service);
        if (!device)
            continue;
        logger()->info("[Cast] Discovered Chromecast device: {} ({}:{})", loggable(device->name), loggable(device->ip),
            device->port);
        // The name is the key, so a device that shows up again with a new port replaces its entry
        // in place: [A, B] followed by a new A stays two entries in the same order.
        auto same_name = std::find_if(found.begin(), found.end(), [&](const CastDevice& known) { return known.name == device->name; });
        if (same_name != found.end())
            *same_name = std::move(*device);
        else
            found.push_back(std::move(*device));
        {
            std::lock_guard lock(manager.devices.mutex);
            manager.devices.value = found;
        }
        // Called after the lock is released, so the sink may read the manager's list itself.
        if (emit_devices)
            emit_devices(found);
    }
}

Result<void> start_mdns_discovery(CastManager& manager, DevicesSink emit_devices, const MdnsBrowserFactory& create_browser)
{
    logger()->info("[Cast] Starting discovery...");
    std::lock_guard discovering(manager.discovering.mutex);
    // A second start succeeds without doing anything, and its sink is not used; devices keep going
    // to the first one.
    if (manager.discovering.value)
        return {};

    auto browser = create_browser();
    if (!browser) {
        logger()->error("[Cast] Could not create the mDNS browser: {}", loggable(browser.error().message));
        return Error::format("Failed to create mDNS daemon: {}", browser.error().message);
    }
    auto run = std::make_shared<DiscoveryRun>(browser.release_value());
    // Browsing starts before the thread does, so on failure the run is simply dropped with no
    // thread to wait for.
    auto events = run->browse(CAST_SERVICE_TYPE);
    if (!events)
        return Error::format("Failed to browse: {}", events.error().message);

    // The thread may hold the manager by reference: the run lives in the
    // manager's mdns_daemon field and waits for the thread when released.
    run->run([events = events.release_value(), &manager, emit_devices = std::move(emit_devices)] {
        cast_discovery_thread(events, manager, emit_devices);
    });

    std::shared_ptr<MdnsBrowser> previous;
    {
        std::lock_guard daemon(manager.mdns_daemon.mutex);
        previous = std::exchange(manager.mdns_daemon.value, std::move(run));
    }
    // Released outside the mdns_daemon lock, as releasing a run waits for its thread.
    previous.reset();
    // Set only after everything has worked, so a failed start can be tried again.
    manager.discovering.value = true;
    return {};
}

Result<void> start_mdns_discovery(CastManager& manager, DevicesSink emit_devices)
{
    return start_mdns_discovery(manager, std::move(emit_devices), create_avahi_browser);
}

void stop_mdns_discovery(CastManager& manager)
{
    logger()->info("[Cast] Stopping discovery...");
    std::lock_guard discovering(manager.discovering.mutex);
    manager.discovering.value = false;
    std::shared_ptr<MdnsBrowser> browser;
    {
        std::lock_guard daemon(manager.mdns_daemon.mutex);
        browser = std::move(manager.mdns_daemon.value);
    }
    if (browser) {
        (void)browser->stop_browse(CAST_SERVICE_TYPE);
        // Has to come before the devices lock below: the thread takes that lock to store its list,
        // so waiting for it while holding the lock could deadlock, and clearing first would let it
        // write old devices back.
        browser.reset();
    }
    std::lock_guard devices(manager.devices.mutex);
    manager.devices.value.clear();
}

}
