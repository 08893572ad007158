#pragma once

#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"
#include "support/handler_call.h"
#include "sync_provider/commands.h"

#include <map>
#include <string>

namespace kemra::sync_provider {

// Every line the syncs and the writers log while it lives.
struct CapturedLog : kemra::testing::CapturedLog {
    CapturedLog()
        : kemra::testing::CapturedLog({ "kemra::sync_provider", "kemra::db_bulk_ops", "kemra::db" })
    {
    }
};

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
        return kemra::testing::call_handler(app, handlers.at(command), command, std::move(args));
    }

    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    std::map<std::string, shell::Handler> handlers;
};

}
