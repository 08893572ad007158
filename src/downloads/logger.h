#pragma once

#include "core/log.h"

#include <memory>

namespace kemra::downloads {

// The module's own named logger, for all of its sources.
inline std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::downloads");
}

}
