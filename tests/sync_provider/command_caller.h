#pragma once

#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "sync_provider/commands.h"

#include <map>
#include <string>

namespace kemra::sync_provider {

// Calls the module's command handlers as the dispatcher does, with an app of
// the test's own in which the test manages states.
struct CommandCaller {
    CommandCaller()
        : app(platform::AppPaths::from_environment(), main_thread, 1)
    {
        for (auto& binding : commands())
            handlers[binding.name] = binding.handler;
    }

    Result<Json> operator()(const std::string& command, Json args)
    {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        shell::CommandContext context(app, invocation);
        return handlers.at(command)(context);
    }

    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    std::map<std::string, shell::Handler> handlers;
};

}
