#pragma once

#include "core/base64.h"
#include "jellyfin_web/commands.h"
#include "jellyfin_web/jellyfin_embed_state.h"
#include "jellyfin_web/title_bridge.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/fake_child_web_view.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kemra::jellyfin_web::test {

struct Emitted {
    std::string event;
    Json payload;
};

class JellyfinFixture : public ::testing::Test {
protected:
    kemra::testing::TempDir dir { "kemra-jellyfin" };
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app { paths(), main_thread, 2 };
    std::shared_ptr<JellyfinEmbedState> state = std::make_shared<JellyfinEmbedState>();
    std::shared_ptr<kemra::testing::FakeChildWebViewHost> host = std::make_shared<kemra::testing::FakeChildWebViewHost>();
    std::shared_ptr<kemra::testing::FakeWindow> main_window = std::make_shared<kemra::testing::FakeWindow>();
    std::map<std::string, shell::Handler> handlers;
    mutable std::mutex emitted_mutex;
    std::vector<Emitted> emitted_events;

    JellyfinFixture()
    {
        app.manage(state);
        app.manage(std::static_pointer_cast<shell::ChildWebViewHost>(host));
        app.add_window(main_window);
        for (auto& binding : commands())
            handlers[binding.name] = binding.handler;
        for (const char* event : { "jellyfin:play", "jellyfin:bridge-diagnostic", "jellyfin:nav-blur",
                 "jellyfin:nav-focus-child", "jellyfin:playback-state" }) {
            app.events().listen_native(event, [this, event](const Json& payload) {
                std::lock_guard lock(emitted_mutex);
                emitted_events.push_back({ event, payload });
            });
        }
    }

    platform::AppPaths paths() const
    {
        platform::AppPaths p;
        p.data = dir / "data";
        p.logs = dir / "data" / "logs";
        p.cache = dir / "cache";
        return p;
    }

    std::vector<Emitted> emitted() const
    {
        std::lock_guard lock(emitted_mutex);
        return emitted_events;
    }

    Result<Json> call(const std::string& command, Json args = Json::object())
    {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        shell::CommandContext context(app, invocation);
        return handlers.at(command)(context);
    }

    // A call that must succeed; answers its result.
    Json run(const std::string& command, Json args = Json::object())
    {
        auto answer = call(command, std::move(args));
        EXPECT_TRUE(answer) << command << ": " << (answer ? "" : answer.error().message);
        return answer ? answer.value() : Json();
    }

    // Opens the embed at a rectangle; answers the view the host built.
    std::shared_ptr<kemra::testing::FakeChildWebView> open(bool debug = false, std::string url = "http://127.0.0.1:8096/web/")
    {
        auto opened = call("jellyfin_embed_open",
            { { "url", url }, { "x", 10 }, { "y", 20 }, { "width", 640 }, { "height", 360 }, { "debugLogging", debug } });
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
        return host->built.empty() ? nullptr : host->built.back();
    }

    // The page half of the title protocol: the pending payload is cut into
    // base64 chunks, each written to the title when the native side asks.
    static void serve_payload(kemra::testing::FakeChildWebView& view, std::string payload)
    {
        auto encoded = std::make_shared<std::vector<std::string>>();
        auto next = std::make_shared<std::size_t>(0);
        view.on_script = [payload, encoded, next](kemra::testing::FakeChildWebView& page, const std::string& script) {
            if (script == FIRST_CHUNK_SCRIPT) {
                auto text = base64_encode(payload);
                encoded->clear();
                for (std::size_t i = 0; i < text.size(); i += CHUNK_CHARACTERS)
                    encoded->push_back(text.substr(i, CHUNK_CHARACTERS));
                *next = 0;
            } else if (script == NEXT_CHUNK_SCRIPT) {
                if (*next + 1 >= encoded->size())
                    return;
                ++*next;
            } else {
                return;
            }
            page.titles.push_back(fmt::format("kemra-jf:chunk:{}/{}:{}", *next, encoded->size(), (*encoded)[*next]));
        };
    }
};

}
