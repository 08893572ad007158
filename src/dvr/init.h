#pragma once

#include "core/json.h"
#include "core/result.h"

#include <chrono>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::dvr {

inline constexpr const char* DVR_READY_EVENT = "dvr:ready";

struct InitDvrTimings {
    // Opening the database may itself wait 30 s for a connection.
    std::chrono::milliseconds deadline { 40'000 };
    std::chrono::milliseconds poll { 100 };
};

// The page's init_dvr: waits for the DVR state, starts the scheduler and, on
// the first successful call only, the periodic tasks; then "dvr:ready".
Result<Json> init_dvr(shell::AppHandle& app, InitDvrTimings timings = {});

}
