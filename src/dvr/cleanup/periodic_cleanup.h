#pragma once

#include "dvr/cleanup/cleanup_manager.h"

#include <chrono>
#include <stop_token>

namespace kemra::dvr {

inline constexpr std::chrono::milliseconds CLEANUP_PERIOD = std::chrono::hours(1);

// Runs the storage clean-up at once and then once per period, counted from
// the start: a run that overran its period is followed at once by the runs it
// missed. A failed run is logged and the next one comes as planned. Returns
// only when `stop` is requested.
void periodic_cleanup_task(CleanupManager manager, std::stop_token stop = {}, std::chrono::milliseconds period = CLEANUP_PERIOD);

}
