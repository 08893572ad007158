#pragma once

#include "core/log.h"

#include <memory>

namespace kemra::window_state {

// The module's own named logger, for all of its sources.
inline std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::window_state");
}

}
