/*
 * Runs the complete setup against a temporary folder and a recording window, then checks the
 * window calls, the managed states and the log lines. A test calls start() to build an app,
 * optionally with a settings file, and passes it to setup_app; the fixture stops the listeners and
 * the server afterwards. Log lines are caught by a sink hung on the process-wide "kemra::app"
 * logger, so it has to be taken off again when the test ends.
 */
#include "app/setup.h"

#include "app/main_window_events.h"
#include "discord_rp/discord_state.h"
#include "external_player/external_player_state.h"
#include "jellyfin_web/jellyfin_embed_state.h"
#include "logo_cache/logo_cache_state.h"
#include "mpv_canvas/canvas_multiview_state.h"
#include "mpv_popout/popout_mpv_state.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "shell/window_control.h"
#include "support/temp_dir.h"
#include "web_server/app_remote_server.h"
#include "window_state/window_state_tracker.h"

#include "core/log.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kemra::app {
namespace {

// A main window that records which operations setup asked of it.
class RecordingWindow final : public shell::WindowControl {
public:
    // Kept in call order and compared as a whole, so an unexpected or misplaced operation fails a
    // test too.
    std::vector<std::string> calls;

    const std::string& label() const override { return m_label; }
    // Queries answer with fixed values and are not recorded; the list holds just the operations
    // that would change the window.
    Result<bool> is_fullscreen() override { return false; }
    Result<bool> is_maximized() override { return false; }
    Result<bool> is_minimized() override { return false; }
    Result<bool> is_visible() override { return false; }
    Result<shell::WindowSize> inner_size() override { return shell::WindowSize { 800, 600 }; }
    Result<shell::WindowPosition> outer_position() override { return shell::WindowPosition {}; }
    Result<double> scale_factor() override { return 1.0; }
    Result<std::optional<shell::WindowSize>> current_monitor_size() override { return std::optional<shell::WindowSize> {}; }
    Result<void> maximize() override { return record("maximize"); }
    Result<void> unmaximize() override { return record("unmaximize"); }
    Result<void> minimize() override { return record("minimize"); }
    Result<void> show() override { return record("show"); }
    Result<void> hide() override { return record("hide"); }
    Result<void> set_focus() override { return record("set_focus"); }
    Result<void> set_fullscreen(bool) override { return record("set_fullscreen"); }
    Result<void> set_size(shell::WindowSize) override { return record("set_size"); }
    Result<void> set_position(shell::WindowPosition) override { return record("set_position"); }
    Result<void> set_title(const std::string&) override { return record("set_title"); }
    Result<void> start_dragging() override { return record("start_dragging"); }
    Result<void> close() override { return record("close"); }
    Result<void> destroy() override { return record("destroy"); }
    Result<std::uint64_t> native_handle() override { return Error { "no native window in tests" }; }

private:
    Result<void> record(std::string call)
    {
        // Stored before the failure is returned, so a refused operation still shows in the list.
        calls.push_back(std::move(call));
        // Window operations may fail; setup must go on regardless.
        return Error { "window operation refused" };
    }

    std::string m_label { shell::MAIN_WINDOW_LABEL };
};

class SetupTest : public ::testing::Test {
protected:
    SetupTest()
    {
        paths.data = folder / "data";
        paths.logs = folder / "data" / "logs";
        paths.cache = folder / "cache";
        reset_lines();
    }

    ~SetupTest() override
    {
        // Stopping happens in this body, while the window, the main thread and the folder still
        // exist; members are destroyed after it.
        stop_app();
        remove_lines();
    }

    // The controller listeners and the remote server raise events into the
    // app: they end before it goes.
    void stop_app()
    {
        // There is no app before the first start, nor in a test that has not started one.
        if (!app)
            return;
        stop_input_listeners(*app);
        web_server::stop_remote_server(*app);
    }

    // Starts capturing the setup's log lines afresh.
    void reset_lines()
    {
        // On the first call `lines` is still null and matches no sink, so nothing is removed.
        remove_lines();
        // Holds the latest 64 messages; a line followed by 64 others can no longer be found.
        lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        log::logger("kemra::app")->sinks().push_back(lines);
    }

    void remove_lines()
    {
        auto& sinks = log::logger("kemra::app")->sinks();
        // Sinks are matched by pointer, so the logger's other sinks stay where they are.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), lines), sinks.end());
    }

    // Builds a new app over the same folder. The settings are written first, so that the setup
    // finds them; with null no file is written, and one left by an earlier start in the same test
    // would still apply.
    shell::AppHandle& start(const char* settings = nullptr, bool with_window = true)
    {
        if (settings)
            kemra::testing::write_text(paths.data_file(".settings.dat"), settings);
        // The emplace below destroys the previous app, so whatever raises events into it has to
        // end first.
        stop_app();
        app.emplace(paths, main_thread, 2);
        if (with_window)
            app->add_window(window);
        return *app;
    }

    // Looks for a message equal to the text, not merely containing it. The payload is the message
    // before the sink's pattern is applied, so time and level do not get in the way.
    bool logged(std::string_view text)
    {
        auto raw = lines->last_raw();
        return std::any_of(raw.begin(), raw.end(), [&](const spdlog::details::log_msg_buffer& line) {
            return std::string_view(line.payload.data(), line.payload.size()) == text;
        });
    }

    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    kemra::testing::FakeMainThread main_thread;
    // One window serves repeated starts within a test, so its calls add up over them.
    std::shared_ptr<RecordingWindow> window { std::make_shared<RecordingWindow>() };
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines;
    // Declared last and therefore destroyed first, while the main thread it was given is still
    // there.
    std::optional<shell::AppHandle> app;
};

constexpr const char* TRAY_LINE = "[Tray] Started via Windows startup; running hidden in the system tray.";
constexpr const char* REMOTE_OFF_LINE = "[remote-server] Phone Remote disabled in settings; not starting server";

// Both window operations are refused by the recording window, yet the second is still tried and
// the states are still handed over.
TEST_F(SetupTest, ShowsAndFocusesTheWindowAndHandsOverEveryState)
{
    auto& app = start();
    auto result = setup_app(app, {});
    ASSERT_TRUE(result) << result.error().message;

    EXPECT_EQ(window->calls, (std::vector<std::string> { "show", "set_focus" }));
    EXPECT_FALSE(logged(TRAY_LINE));

    EXPECT_NE(app.state<window_state::WindowStateTracker>(), nullptr);
    EXPECT_NE(app.state<jellyfin_web::JellyfinEmbedState>(), nullptr);
    EXPECT_NE(app.state<mpv_canvas::CanvasMultiviewState>(), nullptr);
    EXPECT_NE(app.state<mpv_popout::PopoutMpvState>(), nullptr);
    EXPECT_NE(app.state<external_player::ExternalPlayerState>(), nullptr);
    EXPECT_NE(app.state<discord_rp::DiscordState>(), nullptr);
    auto logos = app.state<logo_cache::LogoCacheState>();
    ASSERT_NE(logos, nullptr);
    EXPECT_EQ(logos->cache_dir, paths.cache / "logo_cache");
    EXPECT_EQ(logos->db_path, paths.cache / "logo_cache" / "logo_cache.db");
    EXPECT_TRUE(logged("[LogoCache] Logo cache state initialized"));
}

TEST_F(SetupTest, StartupTrayWithNoTrayToReturnFromShowsTheWindowAfterAll)
{
    // No session bus, so certainly no tray host.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards `bus`
    // serves just to tell whether the variable was set.
    std::string saved = bus ? bus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kemra-test-bus", 1);
    auto& app = start();
    auto result = setup_app(app, { .started_via_startup_tray = true });
    // Restored before the first assertion, since a failing ASSERT returns early and would leave
    // later tests with the false address. A variable that was unset is removed again, not left
    // empty.
    if (bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(result);
    // The window is first hidden as the startup flag asks and then shown, because no tray could
    // bring it back.
    EXPECT_EQ(window->calls, (std::vector<std::string> { "hide", "show", "set_focus" }));
    EXPECT_TRUE(logged(TRAY_LINE));
    EXPECT_TRUE(logged("[Tray] No tray shows the icon; showing the window instead of starting hidden."));
}

// The startup flag is set, but without a window there is nothing to hide, so the tray line must be
// missing as well. The window object exists in the fixture and was not added to the app.
TEST_F(SetupTest, NoMainWindowStillSucceeds)
{
    auto& app = start(nullptr, false);
    ASSERT_TRUE(setup_app(app, { .started_via_startup_tray = true }));
    EXPECT_TRUE(window->calls.empty());
    EXPECT_FALSE(logged(TRAY_LINE));
    EXPECT_NE(app.state<window_state::WindowStateTracker>(), nullptr);
}

// The test manages its own tracker before the setup does. Pointers are compared, so a copy with
// the same contents would not pass.
TEST_F(SetupTest, AnExistingStateIsKept)
{
    auto& app = start();
    auto tracker = std::make_shared<window_state::WindowStateTracker>();
    tracker->maximized = true;
    app.manage(tracker);
    ASSERT_TRUE(setup_app(app, {}));
    EXPECT_EQ(app.state<window_state::WindowStateTracker>(), tracker);
}

// The server counts as enabled by the absence of the "disabled" line. The text "true" and the
// number 1 do not enable it, nor does unreadable JSON, while a top-level true counts when there is
// no `settings` member.
TEST_F(SetupTest, PhoneRemoteStartsOnlyForTheBooleanTrue)
{
    struct Case {
        const char* settings;
        bool disabled_line;
    };
    const Case cases[] = {
        { R"({"settings":{"remoteControlEnabled":true}})", false },
        { R"({"remoteControlEnabled":true})", false },
        { R"({"settings":{"remoteControlEnabled":"true"}})", true },
        { R"({"settings":{"remoteControlEnabled":false}})", true },
        { R"({"settings":{"remoteControlEnabled":1}})", true },
        { R"({"settings":{}})", true },
        { "not json", true },
    };
    for (const auto& c : cases) {
        // A fresh sink for each case; otherwise the line logged by an earlier case would satisfy a
        // later one that expects it.
        reset_lines();
        auto& app = start(c.settings);
        ASSERT_TRUE(setup_app(app, {})) << c.settings;
        EXPECT_EQ(logged(REMOTE_OFF_LINE), c.disabled_line) << c.settings;
    }
}

}
}
