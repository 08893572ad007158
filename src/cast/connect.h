#pragma once

#include "cast/cast_manager.h"
#include "core/result.h"

#include <cstdint>
#include <string>

namespace kemra::cast {

// Ends the running session, opens and checks a connection to the device and
// starts its session thread.
Result<void> cast_connect(CastManager& manager, const std::string& ip, std::uint16_t port, const std::string& name,
    StatusSink sink);

// Tells the running session to end and reports casting as ended; never fails.
void cast_disconnect(CastManager& manager, const StatusSink& sink);

}
