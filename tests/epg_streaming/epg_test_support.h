/*
 * Gives the guide tests a prepared database, a recorder for progress events, an application
 * handle, a runner for command bindings and a capture of log lines. The recorder guards its list
 * with a mutex, so events may arrive on one thread while the test reads a copy on another. Log
 * capture lasts as long as its object, which hangs a sink on a shared logger and takes it off
 * again.
 */
#pragma once

#include "core/log.h"
#include "db_support/test_database.h"
#include "epg_streaming/progress.h"
#include "epg_streaming/records.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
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
        // The callback keeps a pointer to this recorder, which must therefore outlive the import
        // that emits through it.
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
    // Built from main_thread, so that member must stay declared above this one; it is then also
    // destroyed after it.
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

// The guide import's log lines while it lives.
class CapturedLog {
public:
    CapturedLog()
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024))
    {
        // The ring buffer keeps the latest 1024 lines, and older ones fall out.
        log::logger("kemra::epg_streaming")->sinks().push_back(m_sink);
    }
    ~CapturedLog()
    {
        auto& sinks = log::logger("kemra::epg_streaming")->sinks();
        // Matches by pointer, so other sinks on the logger stay attached.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
    std::vector<std::string> lines() const { return m_sink->last_formatted(); }
    std::vector<std::string> lines_with(std::string_view part) const
    {
        std::vector<std::string> found;
        for (auto& line : m_sink->last_formatted()) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
};

}
