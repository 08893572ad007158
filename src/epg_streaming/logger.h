#pragma once

#include "core/log.h"

#include <memory>

namespace kemra::epg_streaming {

// The module's own named logger, for all of its sources.
inline std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::epg_streaming");
}

}
