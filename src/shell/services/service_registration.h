/*
 * Adds command handlers to the dispatcher under their names, ending the process if one is refused,
 * and declares the functions that register each group of services.
 */
#pragma once

#include "shell/dispatcher.h"

#include <cstdlib>

namespace kemra::shell {

// Service names are fixed at build time, so a clash is a programming error.
inline void add_service(Dispatcher& dispatcher, std::string name, RunMode mode, Handler handler)
{
    if (!dispatcher.add(std::move(name), mode, std::move(handler)))
        std::abort();
}

// For handlers of the deferred kind, which are added without a run mode. A refused name aborts
// here as well.
inline void add_deferred_service(Dispatcher& dispatcher, std::string name, DeferredHandler handler)
{
    if (!dispatcher.add_deferred(std::move(name), std::move(handler)))
        std::abort();
}

void register_event_service(Dispatcher& dispatcher);
void register_store_service(Dispatcher& dispatcher);
void register_log_service(Dispatcher& dispatcher);
void register_app_service(Dispatcher& dispatcher);
void register_path_service(Dispatcher& dispatcher);
void register_window_service(Dispatcher& dispatcher);

}
