#pragma once

#include "core/log.h"

#include <memory>

namespace kemra::tvmaze {

// The module's own named logger, for all of its sources.
inline std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::tvmaze");
}

}
