#pragma once

#include "mpv_popout/commands.h"
#include "mpv_popout/popout_mpv_state.h"
#include "shell/app_handle.h"
#include "shell/event_hub.h"
#include "shell/store.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kemra::testing {

// A page that records the names of the events it is sent, in order.
class EventNames final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& json_text) override
    {
        names.push_back(Json::parse(json_text)["event"].get<std::string>());
    }
    void deliver_bytes(std::int64_t, const std::string&) override { }

    std::vector<std::string> names;

private:
    std::string m_label { "main" };
};

// An app handle with the pop-out's state and commands and a page that hears
// "popout-opened" and "popout-closed"; the test pumps the main thread.
class PopoutHarness {
public:
    PopoutHarness()
    {
        auto paths = platform::AppPaths::from_environment();
        paths.data = m_dir.path() / "data";
        paths.runtime = m_dir.path() / "runtime";
        std::filesystem::create_directories(paths.data);
        app = std::make_unique<shell::AppHandle>(paths, main_thread, 4);
        state = std::make_shared<mpv_popout::PopoutMpvState>();
        app->manage(state);
        page = std::make_shared<EventNames>();
        for (const char* event : { "popout-opened", "popout-closed" })
            app->events().listen(page, event, {}, 1);
        for (auto& binding : mpv_popout::commands())
            handlers.emplace(binding.name, std::move(binding.handler));
    }

    void set_settings(const Json& settings)
    {
        auto store = app->stores().open(".settings.dat");
        ASSERT_TRUE(store);
        store.value()->set("settings", settings);
    }

    // On the calling thread, as a task command runs on a runtime worker.
    Result<Json> call(const std::string& name, const Json& args = Json::object())
    {
        return call_handler(*app, handlers.at(name), name, args);
    }

    // On a runtime worker, which lives as long as the app (mpv is tied to the
    // thread that started it).
    std::future<Result<Json>> call_async(const std::string& name, const Json& args = Json::object())
    {
        auto done = std::make_shared<std::promise<Result<Json>>>();
        auto answer = done->get_future();
        app->runtime().spawn([this, done, name, args] { done->set_value(call(name, args)); });
        return answer;
    }

    // The events delivered so far.
    const std::vector<std::string>& events()
    {
        main_thread.drain();
        return page->names;
    }

    // Runs the main thread's work and checks `done` every 50 ms until the limit.
    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            main_thread.drain();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const std::filesystem::path& folder() const { return m_dir.path(); }

    FakeMainThread main_thread;
    std::unique_ptr<shell::AppHandle> app;
    std::shared_ptr<mpv_popout::PopoutMpvState> state;
    std::shared_ptr<EventNames> page;
    std::map<std::string, shell::Handler> handlers;

private:
    TempDir m_dir { "kemra-popout" };
};

}
