#pragma once

#include "core/json_text.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kemra::testing {

// The application's folders under one fresh temporary folder.
inline platform::AppPaths fresh_paths(const TempDir& root)
{
    platform::AppPaths paths;
    paths.home = root.path() / "home";
    paths.data = root.path() / "data" / std::string(platform::APP_IDENTIFIER);
    paths.logs = paths.data / "logs";
    paths.cache = root.path() / "cache" / std::string(platform::APP_IDENTIFIER);
    paths.config = root.path() / "config" / std::string(platform::APP_IDENTIFIER);
    paths.downloads = paths.home / "Downloads";
    paths.runtime = root.path() / "runtime";
    return paths;
}

// An app handle and dispatcher with the main window's capability, driven from
// the test's thread: call() dispatches like the page does and waits for the
// answer. Every harness has folders of its own.
class ServiceHarness {
public:
    ServiceHarness()
        : ServiceHarness(std::nullopt)
    {
    }

    // On given folders: a later run of the same profile.
    explicit ServiceHarness(std::optional<platform::AppPaths> paths)
        : app(paths ? std::move(*paths) : fresh_paths(root), main_thread, 4)
        , dispatcher(app)
    {
        dispatcher.set_capability(shell::main_window_capability());
    }

    Result<Json> call(const std::string& command, Json args = Json::object(),
        std::shared_ptr<shell::PageSink> page = nullptr)
    {
        auto pending = send(command, std::move(args), std::move(page));
        return wait(pending);
    }

    struct Pending {
        std::mutex mutex;
        std::optional<Result<Json>> answer;
    };

    // Dispatches without waiting; wait() collects the answer.
    std::shared_ptr<Pending> send(const std::string& command, Json args = Json::object(),
        std::shared_ptr<shell::PageSink> page = nullptr)
    {
        auto pending = std::make_shared<Pending>();
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        invocation.window_label = "main";
        invocation.page = std::move(page);
        invocation.respond = [this, pending](Result<Json> answer) {
            // Text written ahead reaches the page as it is; the test reads it as the page does.
            if (answer) {
                if (auto text = json_text_of(answer.value()))
                    answer = Json::parse(*text);
            }
            {
                std::lock_guard lock(pending->mutex);
                pending->answer = std::move(answer);
            }
            main_thread.post([] {});
        };
        dispatcher.dispatch(std::move(invocation));
        return pending;
    }

    Result<Json> wait(const std::shared_ptr<Pending>& pending, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        main_thread.drain_until(
            [&] {
                std::lock_guard lock(pending->mutex);
                return pending->answer.has_value();
            },
            limit);
        std::lock_guard lock(pending->mutex);
        if (!pending->answer)
            return Error { "no answer in time" };
        return *pending->answer;
    }

    TempDir root { "kemra-services" };
    FakeMainThread main_thread;
    shell::AppHandle app;
    shell::Dispatcher dispatcher;
};

}
