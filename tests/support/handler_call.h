#pragma once

#include "shell/app_handle.h"
#include "shell/dispatcher.h"

#include <string>
#include <utility>

namespace kemra::testing {

// Runs one command handler as the dispatcher does: a context over the app and
// an invocation of `command` with `args`.
inline Result<Json> call_handler(shell::AppHandle& app, const shell::Handler& handler, const std::string& command, Json args)
{
    shell::Invocation invocation;
    invocation.command = command;
    invocation.args = std::move(args);
    shell::CommandContext context(app, invocation);
    return handler(context);
}

}
