// The real main window: the in-process player draws a loopback stream into the
// GL area beneath the page, the screen shows the page's content over the video,
// and the video moves to the rectangle the page asks for.
#include "mpv_core/commands.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/video_surface.h"

#include "fakes/fake_http_server.h"
#include "shell/app_handle.h"
#include "shell/assets.h"
#include "shell/dispatcher.h"
#include "shell/gtk/glib_main_thread.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_app.h"
#include "shell/store.h"
#include "support/temp_dir.h"
#include "window_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace kemra::mpv_core {
namespace {

using namespace std::chrono_literals;

// A page with a transparent body and one opaque box in its top-left corner.
class OverlayPage final : public shell::AssetSource {
public:
    // Answers index.html alone; any other name gives nullopt, so the page cannot pull in further
    // assets.
    std::optional<std::string> read(const std::string& name) const override
    {
        if (name != "index.html")
            return std::nullopt;
        // The box covers x 0 to 399 and y 0 to 299. The test's probe at (100,100) therefore lands
        // on magenta, while (600,700) and (1400,700) lie on the transparent part, where the video
        // has to show through.
        return std::string(R"(<!doctype html><html style="background:transparent"><body style="margin:0;background:transparent">
<div style="position:fixed;left:0;top:0;width:400px;height:300px;background:#ff00ff"></div></body></html>)");
    }
};

using testing::is_green;
using testing::Rgb;
using testing::screen_pixel;
using testing::is_magenta;

// Quits the player while the main loop still runs its surface's teardown,
// then ends the loop; a timeout callback's last answer.
gboolean quit_and_stop(shell::AppHandle& app)
{
    // Both calls share one task, so the exit is asked for after quit_libmpv has returned. Calling
    // quit_libmpv straight from the timer would hold up the main loop that the teardown needs.
    app.runtime().spawn([&app] {
        quit_libmpv(app);
        app.exit(0);
    });
    // Removes the timer, so a later tick cannot start a second quit.
    return G_SOURCE_REMOVE;
}

// The main window of a started shell with the in-process player's state and
// the page above, and a loopback server with the green clip.
class PlayerWindow : public ::testing::Test {
protected:
    // The order matters: GTK has to be up before the main thread object and the window, and the
    // state, settings and command table have to be in place before the shell starts. A failed
    // ASSERT leaves the later optionals empty.
    void SetUp() override
    {
        ASSERT_TRUE(testing::serve_green_clip(dir.path(), server));
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under Xvfb)";
        auto paths = platform::AppPaths::from_environment();
        // Runtime files go to the test's own folder; the other paths stay as the environment gives
        // them.
        paths.runtime = dir.path() / "runtime";
        main_thread.emplace();
        app_handle.emplace(paths, *main_thread);
        dispatcher.emplace(*app_handle);
        app_handle->manage(new_mpv_core_state());
        auto store = app_handle->stores().open(".settings.dat");
        ASSERT_TRUE(store);
        // Chooses the in-process engine and mpv's null audio output, so no sound device is needed.
        // This has to be stored before a command starts the player.
        store.value()->set("settings", Json { { "playerEngine", "libmpv" }, { "mpvParams", "--ao=null" } });
        player_commands.emplace(*app_handle);
        shell.emplace(*app_handle, *dispatcher, page, shell::ShellOptions {});
        ASSERT_TRUE(shell->start({}));
    }

    // Members are destroyed in reverse order: the shell goes first, then the page and app handle
    // it refers to, and the folder last. Keep that order when adding a member.
    testing::TempDir dir { "kemra-window" };
    fakes::FakeHttpServer server;
    // Optional because these can be built only inside SetUp, once the paths are known and GTK is
    // initialised.
    std::optional<shell::GlibMainThread> main_thread;
    std::optional<shell::AppHandle> app_handle;
    std::optional<shell::Dispatcher> dispatcher;
    std::optional<testing::PlayerCommands> player_commands;
    OverlayPage page;
    std::optional<shell::ShellApp> shell;
};

TEST_F(PlayerWindow, VideoPlaysBeneathThePageAndFollowsItsPlacement)
{
    auto& app = *app_handle;
    auto& commands = *player_commands;
    auto& shell_app = *shell;

    // Page commands run as tasks, off the main thread.
    using Call = testing::TaskCall;
    auto call = [&](const std::string& name, Json args, Call& into) { commands.call(name, std::move(args), into); };

    // Everything the timer needs between ticks. It lives on the test's stack and is passed by
    // pointer, which works because run() keeps this function from returning while the loop is
    // ticking.
    struct Poll {
        shell::AppHandle& app;
        GtkWindow* window;
        std::function<void()> place_right_half;
        Call load, place;
        std::chrono::steady_clock::time_point deadline;
        int phase { 0 }; // 0: waiting for video beneath the page, 1: for the video on the right half only
        bool beneath { false }, placed { false };
        double first_position { -1 };
        std::optional<Rgb> box, video, left;
        std::uint64_t frames { 0 };
    } poll { app, shell_app.main_window().gtk_window(), {}, {}, {}, std::chrono::steady_clock::now() + 90s };
    // Set after construction because the lambda writes its answer into poll itself. The rectangle
    // spans x 960 to 1919 at full height, so the probe at x 1400 stays inside it and the one at x
    // 600 falls outside.
    poll.place_right_half = [&] {
        call("mpv_set_geometry", { { "x", 960 }, { "y", 0 }, { "width", 960 }, { "height", 1080 } }, poll.place);
    };
    call("mpv_load", { { "url", server.url("/green.ts") } }, poll.load);

    // GLib takes a plain function pointer. The plus converts the lambda, which may capture
    // nothing, so its state arrives through data.
    g_timeout_add(200, +[](gpointer data) -> gboolean {
        auto& p = *static_cast<Poll*>(data);
        auto finish = [&] { return quit_and_stop(p.app); };
        // A timeout is not reported here: the flags stay false and the expectations after run()
        // fail with the last values seen.
        if (std::chrono::steady_clock::now() > p.deadline)
            return finish();
        if (!p.load.answered)
            return G_SOURCE_CONTINUE;
        auto state = p.app.state<MpvCoreState>();
        auto surface = state->video_surface();
        auto player = state->player();
        // The load has been answered by now, so a missing surface or player means it failed;
        // waiting for the deadline would gain nothing.
        if (!surface || !player)
            return finish();
        p.frames = surface->frames_rendered();
        // An unreadable position becomes -1, which keeps first_position unset until mpv reports a
        // real time.
        double position = player->read_double("time-pos").value_or(-1);
        if (p.first_position < 0 && position >= 0)
            p.first_position = position;
        p.box = screen_pixel(p.window, 100, 100);
        p.video = screen_pixel(p.window, 1400, 700);
        p.left = screen_pixel(p.window, 600, 700);
        if (p.phase == 0) {
            // Asks for real playback and not just a first frame: with a first position of 0.2, the
            // current one has to pass 0.7.
            bool progressed = p.first_position >= 0 && position > p.first_position + 0.5;
            // Both probes must be green before the move. Otherwise a left side that never showed
            // video would pass for a successful placement in phase 1.
            if (progressed && p.frames > 5 && is_magenta(p.box) && is_green(p.video) && is_green(p.left)) {
                p.beneath = true;
                p.phase = 1;
                p.place_right_half();
            }
            return G_SOURCE_CONTINUE;
        }
        // The right probe must stay green while the left one loses it, which tells a moved video
        // from one that vanished.
        if (p.place.answered && is_magenta(p.box) && is_green(p.video) && !is_green(p.left)) {
            p.placed = true;
            return finish();
        }
        return G_SOURCE_CONTINUE;
    }, &poll);

    shell_app.run();
    auto describe = [](const std::optional<Rgb>& c) { return c ? fmt::format("{},{},{}", c->r, c->g, c->b) : "none"; };
    EXPECT_TRUE(poll.load.error.empty()) << poll.load.error;
    EXPECT_TRUE(poll.beneath) << "frames " << poll.frames << ", box " << describe(poll.box) << ", video "
                              << describe(poll.video);
    EXPECT_TRUE(poll.place.error.empty()) << poll.place.error;
    EXPECT_TRUE(poll.placed) << "left " << describe(poll.left) << ", right " << describe(poll.video);
    // The quit task ran before the loop ended, so the state must no longer hold a player.
    EXPECT_EQ(app.state<MpvCoreState>()->player(), nullptr);
}


// A started player has no GL area yet (GTK would paint the whole window
// through GL for it); the first load makes one where the page asked before.
TEST_F(PlayerWindow, TheVideoAreaComesWithTheFirstLoadAtTheEarlierPlacement)
{
    auto& app = *app_handle;
    auto& commands = *player_commands;
    auto& shell_app = *shell;

    using Call = testing::TaskCall;
    struct Poll {
        shell::AppHandle& app;
        testing::PlayerCommands& commands;
        std::string url;
        Call init, place, load;
        std::chrono::steady_clock::time_point deadline;
        int phase { 0 }; // 0: waiting for the start, 1: for the placement, 2: for the video area
        // Starts as true, the failing value, so a run that never gets past the start cannot pass.
        bool area_at_start { true };
        std::optional<VideoPlacement> shown;
    } poll { app, commands, server.url("/green.ts"), {}, {}, {}, std::chrono::steady_clock::now() + 90s };
    commands.call("init_mpv", { { "args", Json::array() } }, poll.init);

    g_timeout_add(100, +[](gpointer data) -> gboolean {
        auto& p = *static_cast<Poll*>(data);
        auto finish = [&] { return quit_and_stop(p.app); };
        if (std::chrono::steady_clock::now() > p.deadline)
            return finish();
        auto state = p.app.state<MpvCoreState>();
        if (p.phase == 0 && p.init.answered) {
            // A missing player counts as a failure too. The later EXPECT_FALSE thus demands a
            // running player and no surface.
            p.area_at_start = state->player() == nullptr || state->video_surface() != nullptr;
            // Sent while no surface exists, so the rectangle has to be remembered until the load
            // creates one.
            p.commands.call("mpv_set_geometry", { { "x", 960 }, { "y", 0 }, { "width", 960 }, { "height", 1080 } }, p.place);
            p.phase = 1;
        } else if (p.phase == 1 && p.place.answered) {
            p.commands.call("mpv_load", { { "url", p.url } }, p.load);
            p.phase = 2;
        } else if (p.phase == 2 && p.load.answered) {
            auto surface = state->video_surface();
            p.shown = surface ? surface->shown_rectangle() : std::nullopt;
            // Keeps polling until the rectangle matches. If it never does, shown holds the last
            // one seen for the checks below.
            if (p.shown && !p.shown->fill && p.shown->x == 960 && p.shown->width == 960)
                return finish();
        }
        return G_SOURCE_CONTINUE;
    }, &poll);

    shell_app.run();
    EXPECT_TRUE(poll.init.error.empty()) << poll.init.error;
    EXPECT_FALSE(poll.area_at_start);
    EXPECT_TRUE(poll.load.error.empty()) << poll.load.error;
    // Stops here when empty, since the checks below dereference it.
    ASSERT_TRUE(poll.shown) << "no video area after the load";
    EXPECT_FALSE(poll.shown->fill);
    EXPECT_EQ(poll.shown->x, 960);
    EXPECT_EQ(poll.shown->y, 0);
    EXPECT_EQ(poll.shown->width, 960u);
    EXPECT_EQ(poll.shown->height, 1080u);
}

}
}
