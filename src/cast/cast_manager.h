#pragma once

#include <mutex>

namespace kemra::cast {

// Casting to devices on the local network, one per process and shared by the
// cast commands and the device threads. Starts empty: no device connected, no
// device discovered, no discovery running.
struct CastManager {
    std::mutex mutex;
    bool connected { false };
    bool discovering { false };
};

}
