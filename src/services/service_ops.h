#pragma once

#include "shell/dispatcher.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace kemra::services {

// Service names are fixed at build time, so a clash is a programming error.
inline void add_op(shell::Dispatcher& dispatcher, std::string name, shell::RunMode mode, shell::Handler handler)
{
    if (!dispatcher.add(std::move(name), mode, std::move(handler)))
        std::abort();
}

inline void add_deferred_op(shell::Dispatcher& dispatcher, std::string name, shell::DeferredHandler handler)
{
    if (!dispatcher.add_deferred(std::move(name), std::move(handler)))
        std::abort();
}

}
