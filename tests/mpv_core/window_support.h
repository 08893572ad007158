#pragma once

#include "core/json.h"
#include "fakes/fake_http_server.h"
#include "mpv_core/commands.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "support/screen_probe.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

// What the tests that play into the real main window share.
namespace kemra::testing {

// Makes a 60 s clip of one colour (ffmpeg's "0xRRGGBB") in the folder and
// serves it as /<name>.ts; false when ffmpeg failed.
inline bool serve_colour_clip(
    const std::filesystem::path& folder, fakes::FakeHttpServer& server, const std::string& name, const std::string& colour)
{
    auto clip = folder / (name + ".ts");
    auto command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=" + colour
        + ":size=320x240:rate=25 -t 60 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p '" + clip.string() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    auto bytes = std::make_shared<std::string>(read_bytes(clip));
    server.route("/" + name + ".ts", [bytes](const fakes::FakeRequest&) {
        return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *bytes };
    });
    return true;
}

// The all-green clip as /green.ts.
inline bool serve_green_clip(const std::filesystem::path& folder, fakes::FakeHttpServer& server)
{
    return serve_colour_clip(folder, server, "green", "0x00FF00");
}

// One player command run as a task, off the main thread, as the page's are.
struct TaskCall {
    std::atomic<bool> answered { false };
    std::string error;
};

class PlayerCommands {
public:
    explicit PlayerCommands(shell::AppHandle& app)
        : m_app(app)
    {
        for (auto& binding : mpv_core::commands())
            m_handlers.emplace(binding.name, std::move(binding.handler));
    }

    void call(const std::string& name, Json args, TaskCall& into)
    {
        m_app.runtime().spawn([this, &into, name, args = std::move(args)] {
            shell::Invocation invocation;
            invocation.command = name;
            invocation.args = args;
            shell::CommandContext context(m_app, invocation);
            if (auto result = m_handlers.at(name)(context); !result)
                into.error = result.error().message;
            into.answered = true;
        });
    }

private:
    shell::AppHandle& m_app;
    std::map<std::string, shell::Handler> m_handlers;
};

}
