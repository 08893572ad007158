#pragma once

#include "cast/cast_manager.h"
#include "cast/mdns_browser.h"
#include "core/result.h"

#include <functional>
#include <memory>
#include <vector>

namespace kemra::cast {

inline constexpr const char* CAST_SERVICE_TYPE = "_googlecast._tcp.local.";

// Where discovery reports the whole device list after each change: the
// shell's "cast-devices" event in the program, a recorder in tests.
using DevicesSink = std::function<void(const std::vector<CastDevice>&)>;

// The device a resolved service stands for; none when it has no usable address.
std::optional<CastDevice> cast_device_from(const ResolvedService& service);

// Starts browsing for Cast devices unless discovery runs already. Fails with
// "Failed to create mDNS daemon: ..." or "Failed to browse: ..." and then
// leaves discovery stopped.
Result<void> start_mdns_discovery(CastManager& manager, DevicesSink emit_devices,
    const MdnsBrowserFactory& create_browser);
// The same on the system's Avahi daemon.
Result<void> start_mdns_discovery(CastManager& manager, DevicesSink emit_devices);

// Ends the browse and its thread and empties the device list; raises no event.
void stop_mdns_discovery(CastManager& manager);

// The body of the discovery thread: folds every resolved service into a list
// of its own, merged by friendly name, and publishes it to the manager and the
// sink. Ends when the browse stops or its channel closes.
void cast_discovery_thread(const std::shared_ptr<BrowseChannel>& events, CastManager& manager, const DevicesSink& emit_devices);

}
