// The real main window: the sidecar's mpv draws a loopback stream into its
// host window in the main window, and the video moves to the rectangle the
// page asks for.
#include "mpv_core/commands.h"
#include "mpv_core/mpv_core_state.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_windows/mpv_state.h"
#include "mpv_windows/video_host.h"
#include "mpv_windows/window_lookup.h"

#include "fakes/fake_http_server.h"
#include "shell/app_handle.h"
#include "shell/assets.h"
#include "shell/dispatcher.h"
#include "shell/gtk/glib_main_thread.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_app.h"
#include "shell/store.h"
#include "support/temp_dir.h"
#include "../mpv_core/window_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace kemra::mpv_windows {
namespace {

using namespace std::chrono_literals;

class EmptyPage final : public shell::AssetSource {
public:
    std::optional<std::string> read(const std::string& name) const override
    {
        if (name != "index.html")
            return std::nullopt;
        return std::string(R"(<!doctype html><html><body style="margin:0;background:#202020"></body></html>)");
    }
};

using testing::is_green;
using testing::Rgb;
using testing::screen_pixel;

TEST(SidecarWindow, VideoShowsInTheHostAndFollowsTheGeometry)
{
    testing::TempDir dir("kemra-sidecar-window");
    fakes::FakeHttpServer server;
    ASSERT_TRUE(testing::serve_green_clip(dir.path(), server));

    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under Xvfb)";
    auto paths = platform::AppPaths::from_environment();
    paths.runtime = dir.path() / "runtime";
    paths.logs = dir.path() / "logs";
    shell::GlibMainThread main_thread;
    shell::AppHandle app(paths, main_thread);
    shell::Dispatcher dispatcher(app);
    app.manage(mpv_core::new_mpv_core_state());
    app.manage(std::make_shared<MpvState>());
    auto store = app.stores().open(".settings.dat");
    ASSERT_TRUE(store);
    store.value()->set("settings", Json { { "playerEngine", "sidecar" } });

    testing::PlayerCommands commands(app);
    EmptyPage page;
    shell::ShellApp shell_app(app, dispatcher, page, {});
    ASSERT_TRUE(shell_app.start({}));

    using Call = testing::TaskCall;
    auto call = [&](const std::string& name, Json args, Call& into) { commands.call(name, std::move(args), into); };

    struct Poll {
        shell::AppHandle& app;
        GtkWindow* window;
        std::function<void()> load, place_right_half;
        Call init, loaded, place;
        std::chrono::steady_clock::time_point deadline;
        int phase { 0 }; // 0: started, 1: video over the whole area, 2: on the right half only
        bool filled { false }, placed { false };
        std::optional<Rgb> right, left;
        std::optional<mpv_core::VideoPlacement> host;
        std::uint64_t mpv_window { 0 };
    } poll { app, shell_app.main_window().gtk_window(), {}, {}, {}, {}, {}, std::chrono::steady_clock::now() + 90s };
    poll.load = [&] { call("mpv_load", { { "url", server.url("/green.ts") } }, poll.loaded); };
    poll.place_right_half = [&] {
        call("mpv_set_geometry", { { "x", 960 }, { "y", 0 }, { "width", 960 }, { "height", 1080 } }, poll.place);
    };
    // Software rendering: Xvfb has no GPU.
    call("init_mpv", { { "args", Json::array({ "--ao=null", "--vo=x11" }) } }, poll.init);

    g_timeout_add(200, +[](gpointer data) -> gboolean {
        auto& p = *static_cast<Poll*>(data);
        auto finish = [&] {
            p.app.runtime().spawn([&app = p.app] {
                mpv_core::sidecar::kill(app);
                app.exit(0);
            });
            return G_SOURCE_REMOVE;
        };
        if (std::chrono::steady_clock::now() > p.deadline)
            return finish();
        if (!p.init.answered)
            return G_SOURCE_CONTINUE;
        if (!p.init.error.empty())
            return finish();
        if (p.phase == 0) {
            p.phase = 1;
            p.load();
            return G_SOURCE_CONTINUE;
        }
        auto state = p.app.state<MpvState>();
        auto host = state->video_host.get();
        if (!host)
            return finish();
        p.host = host->shown_rectangle();
        p.right = screen_pixel(p.window, 1400, 700);
        p.left = screen_pixel(p.window, 600, 700);
        if (p.phase == 1) {
            if (p.loaded.answered && is_green(p.right) && is_green(p.left)) {
                p.filled = true;
                p.phase = 2;
                p.place_right_half();
            }
            return G_SOURCE_CONTINUE;
        }
        if (p.place.answered && is_green(p.right) && !is_green(p.left)) {
            p.placed = true;
            p.mpv_window = state->mpv_window.get();
            return finish();
        }
        return G_SOURCE_CONTINUE;
    }, &poll);

    shell_app.run();
    auto describe = [](const std::optional<Rgb>& c) { return c ? fmt::format("{},{},{}", c->r, c->g, c->b) : "none"; };
    EXPECT_TRUE(poll.init.error.empty()) << poll.init.error;
    EXPECT_TRUE(poll.loaded.error.empty()) << poll.loaded.error;
    EXPECT_TRUE(poll.filled) << "left " << describe(poll.left) << ", right " << describe(poll.right);
    EXPECT_TRUE(poll.place.error.empty()) << poll.place.error;
    EXPECT_TRUE(poll.placed) << "left " << describe(poll.left) << ", right " << describe(poll.right);
    ASSERT_TRUE(poll.host);
    EXPECT_EQ(poll.host->x, 960);
    EXPECT_EQ(poll.host->width, 960u);
    EXPECT_NE(poll.mpv_window, 0u) << "mpv's window is found under its host";
    auto state = app.state<MpvState>();
    EXPECT_EQ(state->pid.get(), 0);
    EXPECT_EQ(state->video_host.get(), nullptr);
}

}
}
