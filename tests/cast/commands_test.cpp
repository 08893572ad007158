// The cast commands through the dispatcher: argument checks, the deferred
// playback commands and a whole session on the fake receiver.
#include "app/module_commands.h"
#include "cast/cast_manager.h"
#include "cast/commands.h"
#include "fakes/fake_cast_device.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <optional>

namespace kemra::cast {
namespace {

using namespace std::chrono_literals;

class CastCommandsTest : public ::testing::Test {
protected:
    CastCommandsTest()
        : app(platform::AppPaths::from_environment(), main_thread, 2)
        , dispatcher(app)
    {
        dispatcher.set_capability(shell::main_window_capability());
        CastTimings timings;
        timings.read_timeout = 40ms;
        timings.heartbeat_interval = 100ms;
        timings.idle_pause = 5ms;
        timings.handover_wait = 20ms;
        app.manage(std::make_shared<CastManager>(timings));
        app::register_bindings(dispatcher, commands());
    }

    // The answer and whether it came before dispatch returned.
    std::pair<Result<Json>, bool> call(const std::string& command, Json args = Json::object())
    {
        auto answer = std::make_shared<std::optional<Result<Json>>>();
        auto mutex = std::make_shared<std::mutex>();
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        invocation.window_label = shell::MAIN_WINDOW_LABEL;
        invocation.respond = [this, answer, mutex](Result<Json> result) {
            {
                std::lock_guard lock(*mutex);
                *answer = std::move(result);
            }
            main_thread.post([] {});
        };
        dispatcher.dispatch(std::move(invocation));
        bool at_once = false;
        {
            std::lock_guard lock(*mutex);
            at_once = answer->has_value();
        }
        main_thread.drain_until(
            [&] {
                std::lock_guard lock(*mutex);
                return answer->has_value();
            },
            10s);
        std::lock_guard lock(*mutex);
        if (!answer->has_value())
            return { Error { "no answer" }, false };
        return { **answer, at_once };
    }
    std::string error_of(const std::string& command, Json args = Json::object())
    {
        auto [answer, at_once] = call(command, std::move(args));
        return answer ? "" : answer.error().message;
    }

    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    shell::Dispatcher dispatcher;
};

TEST_F(CastCommandsTest, PlaybackWithoutSessionIsRefusedAtOnceAfterItsLogLine)
{
    struct Case {
        const char* command;
        Json args;
        const char* logged;
    };
    const Case cases[] = {
        { "cast_play", Json::object(), "[Cast] Play command received" },
        { "cast_pause", Json::object(), "[Cast] Pause command received" },
        { "cast_stop", Json::object(), "[Cast] Stop command received" },
        { "cast_toggle_mute", Json::object(), "[Cast] Toggle mute command received" },
        { "cast_seek", { { "seconds", 90.5 } }, "[Cast] Seek command received (seconds=90.5)" },
        { "cast_set_volume", { { "level", 0.3 } }, "[Cast] Set volume command received (level=0.3)" },
        { "cast_load_media",
            { { "url", "http://127.0.0.1/a.m3u8" }, { "title", "News" }, { "subtitle", "Live TV" },
                { "mimeType", "application/x-mpegURL" } },
            R"([Cast] Load media requested: url="http://127.0.0.1/a.m3u8", title="News")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        kemra::testing::CapturedLog log({ "kemra::cast" });
        auto [answer, at_once] = call(c.command, c.args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, "No active cast session");
        EXPECT_TRUE(at_once);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

TEST_F(CastCommandsTest, ArgumentsAreCheckedBeforeAnythingRuns)
{
    kemra::testing::CapturedLog log({ "kemra::cast" });
    std::string missing = error_of("cast_load_media", { { "url", "http://a/b" }, { "title", "t" }, { "subtitle", "" } });
    EXPECT_NE(missing.find("mimeType"), std::string::npos) << missing;
    std::string wrong = error_of("cast_seek", { { "seconds", "ten" } });
    EXPECT_NE(wrong.find("seconds"), std::string::npos) << wrong;
    std::string port = error_of("cast_connect", { { "ip", "127.0.0.1" }, { "port", 70000 }, { "name", "Den" } });
    EXPECT_NE(port.find("port"), std::string::npos) << port;
    EXPECT_EQ(log.text(), "");
}

TEST_F(CastCommandsTest, SessionThroughTheCommands)
{
    fakes::FakeCastReceiver receiver;
    EXPECT_EQ(call("cast_get_devices").first.value(), Json::array());
    EXPECT_EQ(error_of("cast_disconnect"), "");

    EXPECT_EQ(error_of("cast_connect", { { "ip", "127.0.0.1" }, { "port", receiver.port() }, { "name", "Den" } }), "");
    EXPECT_EQ(error_of("cast_play"), "No media session");
    EXPECT_EQ(error_of("cast_load_media",
                  { { "url", "http://127.0.0.1/a.mp4" }, { "title", "Film" }, { "subtitle", "VOD" }, { "mimeType", "video/mp4" } }),
        "");
    auto [played, at_once] = call("cast_play");
    EXPECT_TRUE(played);
    EXPECT_FALSE(at_once);
    EXPECT_EQ(error_of("cast_set_volume", { { "level", 0.3 } }), "");
    EXPECT_EQ(error_of("cast_disconnect"), "");
    EXPECT_EQ(error_of("cast_play"), "No active cast session");

    auto types = receiver.request_types();
    std::erase(types, "GET_STATUS");
    EXPECT_EQ(types, (std::vector<std::string> { "LAUNCH", "LOAD", "PLAY", "SET_VOLUME" }));
}

}
}
