/*
 * Hands out a named logger by passing the name on to the program's core log.
 */
#include "dravik/logging.h"

#include "core/log.h"

namespace dravik {

std::shared_ptr<spdlog::logger> dravik_logger(const std::string& name)
{
    return kemra::log::logger(name);
}

}
