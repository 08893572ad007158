#pragma once

#include "core/json.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::cast {

// A discovered device: the element of "cast-devices" and of cast_get_devices.
struct CastDevice {
    std::string id;
    std::string name;
    std::string ip;
    std::uint16_t port { 0 };

    Json to_json() const;
    bool operator==(const CastDevice&) const = default;
};

class MdnsBrowser;

// One field of the manager with its own short lock; nobody waits on the
// device or on a reply while holding one.
template <typename T>
struct Locked {
    std::mutex mutex;
    T value {};
};

// Casting to devices on the local network, one per process and shared by the
// cast commands and the discovery thread. Starts empty: no device discovered,
// no discovery running.
struct CastManager {
    // Declared before mdns_daemon: the running browser's thread writes it
    // until the browser is released.
    Locked<std::vector<CastDevice>> devices;
    Locked<std::shared_ptr<MdnsBrowser>> mdns_daemon;
    Locked<bool> discovering;
};

}
