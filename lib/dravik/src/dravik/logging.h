#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace dravik {

// The library's loggers ("dravik", "dravik::message_manager", ...) write to
// the program's log outputs; they log at debug level only.
std::shared_ptr<spdlog::logger> dravik_logger(const std::string& name);

}
