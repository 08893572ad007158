#pragma once

#include "db_support/test_database.h"
#include "epg_streaming/progress.h"
#include "epg_streaming/records.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kemra::testing {

// The library tables the guide import writes, in a test database.
inline std::unique_ptr<TestDatabase> make_guide_database(TestDatabaseOptions options = {})
{
    auto database = std::make_unique<TestDatabase>(std::move(options));
    auto connection = database->raw_connection();
    load_fixture(connection.handle(), "epg_channels.sql");
    return database;
}

struct RecordedEvents {
    std::mutex mutex;
    std::vector<epg_streaming::EpgParseProgress> events;

    epg_streaming::ProgressEmitter emitter()
    {
        return [this](const epg_streaming::EpgParseProgress& progress) {
            std::lock_guard lock(mutex);
            events.push_back(progress);
        };
    }
    std::vector<epg_streaming::EpgParseProgress> taken()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// An application handle whose main thread the test pumps.
struct TestApp {
    FakeMainThread main_thread;
    shell::AppHandle app { platform::AppPaths::from_environment(), main_thread, 2 };
};

// Runs one command binding as the dispatcher would, on the calling thread.
inline Result<Json> run_command(shell::AppHandle& app, const shell::CommandBinding& binding, Json args)
{
    shell::Invocation invocation;
    invocation.command = binding.name;
    invocation.args = std::move(args);
    invocation.window_label = "main";
    shell::CommandContext context(app, invocation);
    return binding.handler(context);
}

}
