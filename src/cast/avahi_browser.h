#pragma once

#include "cast/mdns_browser.h"

#include <memory>

namespace kemra::cast {

// An mDNS browser on the system's Avahi daemon, reached over the system bus
// (DBUS_SYSTEM_BUS_ADDRESS when set). Fails with Avahi's own text when no
// daemon answers there.
Result<std::unique_ptr<MdnsBrowser>> create_avahi_browser();

}
