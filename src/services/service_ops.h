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

// How a deferred operation finishes where its work ends (a worker thread, a
// platform callback on the main loop): `finish(respond, results...)` runs under
// the dispatcher's catch-all, so an exception answers the call's failure
// instead of ending that thread or the process.
template <typename Finish>
auto guarded_finish(const shell::CommandContext& ctx, shell::Responder respond, Finish finish)
{
    return [command = ctx.command(), respond = std::move(respond), finish = std::move(finish)](auto&&... results) {
        shell::run_guarded(command, respond, [&] { finish(respond, std::forward<decltype(results)>(results)...); });
    };
}

}
