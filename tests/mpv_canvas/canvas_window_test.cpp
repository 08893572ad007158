// The multiview viewers in the real main window: each draws its own player
// into a GL area of the video stage, above the main picture and beneath the
// page, at the rectangle the page asks for.
#include "mpv_canvas/canvas_multiview_state.h"
#include "mpv_canvas/canvas_player.h"
#include "mpv_canvas/commands.h"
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
#include "support/captured_log.h"
#include "support/temp_dir.h"
#include "../mpv_core/window_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace kemra::mpv_canvas {
namespace {

using namespace std::chrono_literals;
using testing::is_blue;
using testing::is_green;
using testing::is_magenta;
using testing::Rgb;

// A page with a transparent body and one opaque box in its top-left corner.
class OverlayPage final : public shell::AssetSource {
public:
    // Any name other than the index page is reported as absent.
    std::optional<std::string> read(const std::string& name) const override
    {
        if (name != "index.html")
            return std::nullopt;
        // The box covers x 0 to 399 and y 0 to 299. Elsewhere the page is transparent, so the
        // video beneath shows through.
        return std::string(R"(<!doctype html><html style="background:transparent"><body style="margin:0;background:transparent">
<div style="position:fixed;left:0;top:0;width:400px;height:300px;background:#ff00ff"></div></body></html>)");
    }
};

// Makes a missing pixel readable in a failure message.
std::string describe(const std::optional<Rgb>& c)
{
    return c ? fmt::format("{},{},{}", c->r, c->g, c->b) : "none";
}

// Written as "x,y WxH", which the tests also compare as text; a viewer that shows nothing gives
// "none".
std::string describe(const std::optional<mpv_core::VideoPlacement>& p)
{
    return p ? fmt::format("{},{} {}x{}", p->x, p->y, p->width, p->height) : "none";
}

// Runs the real shell, with its GTK window and page, against a local clip server. Steps that call
// commands run on a worker through `run`, because the calling thread is busy with the main loop
// and the commands need that loop to do their GTK work.
class CanvasWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests load these as /green.ts and /blue.ts. Flat colours let a single pixel tell
        // which player is showing.
        ASSERT_TRUE(testing::serve_colour_clip(dir.path(), server, "green", "0x00FF00"));
        ASSERT_TRUE(testing::serve_colour_clip(dir.path(), server, "blue", "0x0000FF"));
        // Reports a missing display as a failure instead of ending the process, and the failed
        // assertion keeps the test body from running.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (the tests run under Xvfb)";
        auto paths = platform::AppPaths::from_environment();
        paths.runtime = dir.path() / "runtime";
        // From here the order matters: the app takes the main thread, and the shell takes the app
        // and the dispatcher.
        main_thread.emplace();
        app.emplace(paths, *main_thread);
        dispatcher.emplace(*app);
        app->manage(mpv_core::new_mpv_core_state());
        app->manage(state);
        auto store = app->stores().open(".settings.dat");
        ASSERT_TRUE(store);
        // Stored before any command runs. The null audio output means that no sound device is
        // needed.
        store.value()->set("settings", Json { { "playerEngine", "libmpv" }, { "mpvParams", "--ao=null" } });
        // Collects both modules' commands in one map; if two bindings had the same name, the first
        // would stay.
        auto add = [this](std::vector<shell::CommandBinding> bindings) {
            for (auto& binding : bindings)
                handlers.emplace(binding.name, std::move(binding.handler));
        };
        add(mpv_core::commands());
        add(commands());
        shell.emplace(*app, *dispatcher, page, shell::ShellOptions {});
        ASSERT_TRUE(shell->start({}));
    }

    // One page command, answered on the calling thread (a worker's, as the
    // page's tasks are).
    Result<Json> call(const std::string& name, Json args)
    {
        shell::Invocation invocation;
        invocation.command = name;
        invocation.args = std::move(args);
        shell::CommandContext context(*app, invocation);
        // The map is filled in SetUp and only read afterwards, so the worker can use it without a
        // lock.
        return handlers.at(name)(context);
    }

    // Runs the steps on a worker while the main loop runs, then stops every
    // player (their areas go on the main thread) and ends the loop.
    void run(std::function<void()> steps)
    {
        app->runtime().spawn([this, steps = std::move(steps)] {
            // A failed ASSERT inside the steps returns from the steps alone, so the cleanup below
            // still runs and the loop still ends.
            steps();
            // Has to happen while the main loop is turning, as removing the areas waits for the
            // main thread; after `exit` there might be nobody to do it.
            stop_all_slots(*app);
            mpv_core::quit_libmpv(*app);
            app->exit(0);
        });
        // Blocks until the worker calls `exit`, so steps may capture the test's locals by
        // reference.
        shell->run();
    }

    std::optional<Rgb> pixel(int x, int y)
    {
        GtkWindow* window = shell->main_window().gtk_window();
        // GTK belongs to the main thread, so the worker hands the reading over and waits for the
        // result. This works while `run` keeps the loop going.
        return app->main_thread().run_sync([window, x, y] { return testing::screen_pixel(window, x, y); });
    }

    std::optional<mpv_core::VideoPlacement> shown(std::uint8_t slot_id)
    {
        auto slot = state->find(slot_id);
        // An unknown slot and a viewer without a rectangle look the same to the caller.
        if (!slot)
            return std::nullopt;
        return app->main_thread().run_sync([slot] { return slot->surface->shown_rectangle(); });
    }

    // Video takes a while to come up on software GL; the wait ends at the
    // first look that holds.
    static bool eventually(const std::function<bool()>& holds)
    {
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        // One last look, so that a change during the final sleep still counts.
        return holds();
    }

    testing::TempDir dir { "kemra-canvas" };
    fakes::FakeHttpServer server;
    std::shared_ptr<CanvasMultiviewState> state { std::make_shared<CanvasMultiviewState>() };
    // These are optional because they can only be built in SetUp, after GTK is ready. They are
    // destroyed in reverse order, so the shell goes before the page, dispatcher, app and main
    // thread it uses.
    std::optional<shell::GlibMainThread> main_thread;
    std::optional<shell::AppHandle> app;
    std::optional<shell::Dispatcher> dispatcher;
    std::map<std::string, shell::Handler> handlers;
    OverlayPage page;
    std::optional<shell::ShellApp> shell;
};

TEST_F(CanvasWindow, AViewerDrawsAboveTheMainPictureAtItsRectangle)
{
    run([this] {
        // The viewer first: the main picture, made later, still goes beneath it.
        auto started = call("multiview_canvas_start",
            { { "slotId", 2 }, { "url", server.url("/green.ts") }, { "x", 300 }, { "y", 200 }, { "width", 640 },
                { "height", 360 } });
        ASSERT_TRUE(started) << started.error().message;
        EXPECT_TRUE(started.value().is_null());
        auto loaded = call("mpv_load", { { "url", server.url("/blue.ts") } });
        ASSERT_TRUE(loaded) << loaded.error().message;

        auto slot = state->find(2);
        ASSERT_TRUE(slot);
        // The viewer spans x 300 to 939 and y 200 to 559. So 700,400 lies in the viewer, 1500,800
        // in the main picture alone, and 100,100 in the page's box outside the viewer. All three
        // must hold in the same look, along with a few rendered frames.
        bool drawn = eventually([&] {
            return slot->surface->frames_rendered() > 5 && is_green(pixel(700, 400)) && is_blue(pixel(1500, 800))
                && is_magenta(pixel(100, 100));
        });
        // The message is built only on failure and reads the pixels anew, so it shows the state
        // after the wait.
        EXPECT_TRUE(drawn) << "frames " << slot->surface->frames_rendered() << ", viewer " << describe(pixel(700, 400))
                           << ", main " << describe(pixel(1500, 800)) << ", page " << describe(pixel(100, 100));
        // Under the page's box the viewer is covered like the main picture.
        EXPECT_TRUE(is_magenta(pixel(350, 250))) << describe(pixel(350, 250));
        auto placed = shown(2);
        EXPECT_EQ(describe(placed), "300,200 640x360");

        auto moved = call("multiview_canvas_resize",
            { { "slotId", 2 }, { "x", 1200 }, { "y", 600 }, { "width", 320 }, { "height", 180 } });
        ASSERT_TRUE(moved) << moved.error().message;
        // 1360,690 is the centre of the new rectangle: 1200 + 320 / 2 and 600 + 180 / 2. The old
        // place must return to the main picture's blue, with no green left behind.
        EXPECT_TRUE(eventually([&] { return is_green(pixel(1360, 690)) && is_blue(pixel(700, 400)); }))
            << "viewer " << describe(pixel(1360, 690)) << ", where it was " << describe(pixel(700, 400));
        // No wait is needed, as the picture has just been seen at the new place.
        EXPECT_EQ(describe(shown(2)), "1200,600 320x180");

        // Without x and y the viewer keeps its place and changes its size.
        ASSERT_TRUE(call("multiview_canvas_resize", { { "slotId", 2 }, { "width", 160 }, { "height", 90 } }));
        EXPECT_TRUE(eventually([&] { return describe(shown(2)) == "1200,600 160x90"; })) << describe(shown(2));
        // An unknown slot is no error.
        EXPECT_TRUE(call("multiview_canvas_resize", { { "slotId", 4 }, { "width", 10 }, { "height", 10 } }));
    });
}

TEST_F(CanvasWindow, ASecondStartStopsTheFirstAndStopAllEmpties)
{
    run([this] {
        auto start = [&](int slot_id, const char* path) {
            return call("multiview_canvas_start",
                { { "slotId", slot_id }, { "url", server.url(path) }, { "width", 320 }, { "height", 180 } });
        };
        // Hands out a weak share and drops the slot on return, so that looking at a player does
        // not keep it alive.
        auto player_of = [&](std::uint8_t slot_id) {
            auto slot = state->find(slot_id);
            return slot ? std::weak_ptr<mpv_core::MpvHandle>(slot->player) : std::weak_ptr<mpv_core::MpvHandle> {};
        };
        ASSERT_TRUE(start(2, "/green.ts"));
        auto first = player_of(2);
        // Without this check, an empty pointer from a missing slot would pass for a stopped player
        // below.
        ASSERT_FALSE(first.expired());

        ASSERT_TRUE(start(2, "/blue.ts"));
        auto second = player_of(2);
        // Checked without waiting: the replaced player must be fully released by the time the
        // second start answers, which includes the share its surface held.
        EXPECT_TRUE(first.expired()) << "the replaced player is still alive";
        EXPECT_FALSE(second.expired());
        ASSERT_TRUE(start(3, "/green.ts"));
        auto third = player_of(3);
        // Slots 2 and 3; the second start on slot 2 replaced its entry and added none.
        EXPECT_EQ(state->all().size(), 2u);

        auto stopped = call("multiview_canvas_stop_all", Json::object());
        ASSERT_TRUE(stopped) << stopped.error().message;
        EXPECT_TRUE(state->all().empty());
        // Again without a wait, so the command may answer only after both players are gone.
        EXPECT_TRUE(second.expired());
        EXPECT_TRUE(third.expired());
    });
}

TEST_F(CanvasWindow, PropertiesReachTheViewersPlayer)
{
    run([this] {
        // A start without any area still succeeds and creates a player, which is all this test
        // needs.
        ASSERT_TRUE(call("multiview_canvas_start", { { "slotId", 3 }, { "url", server.url("/green.ts") },
            { "width", 0 }, { "height", 0 } }));
        // This strong share ends with the steps, before `run` stops the players.
        auto player = state->find(3)->player;
        // A rectangle without area shows nothing.
        EXPECT_FALSE(shown(3)) << describe(shown(3));

        struct Case {
            const char* property;
            Json value;
            std::function<bool()> reads_back;
        };
        // Covers each kind of JSON value: integer, fraction, boolean and text are set and read
        // back in their own type, with "4:3" reading back as about 1.333. The null and the array
        // at the end rely on the values set by the first two cases, so the order must stay.
        const Case cases[] = {
            { "contrast", 1, [&] { return player->read_int64("contrast") == 1; } },
            { "volume", 1.5, [&] { return player->read_double("volume") == 1.5; } },
            { "pause", true, [&] { return player->read_flag("pause") == true; } },
            { "video-aspect-override", "4:3",
                [&] { return std::abs(player->read_double("video-aspect-override").value_or(0) - 4.0 / 3) < 1e-3; } },
            // Ignored: the earlier value stays.
            { "contrast", nullptr, [&] { return player->read_int64("contrast") == 1; } },
            { "volume", Json::array({ 2 }), [&] { return player->read_double("volume") == 1.5; } },
        };
        for (const auto& c : cases) {
            auto set = call("multiview_canvas_set_property", { { "slotId", 3 }, { "property", c.property }, { "value", c.value } });
            // The ignored values must also be answered as a success.
            ASSERT_TRUE(set) << c.property << ": " << set.error().message;
            EXPECT_TRUE(set.value().is_null());
            EXPECT_TRUE(c.reads_back()) << c.property << " = " << c.value.dump();
        }
        // An unknown slot and a value the player refuses are no errors.
        EXPECT_TRUE(call("multiview_canvas_set_property", { { "slotId", 4 }, { "property", "mute" }, { "value", false } }));
        // Differs from the ignored kinds above: text is a kind that gets passed on, and it is the
        // player that turns this one down.
        EXPECT_TRUE(call("multiview_canvas_set_property", { { "slotId", 3 }, { "property", "contrast" }, { "value", "loud" } }));
        EXPECT_TRUE(call("multiview_canvas_ack", { { "slotId", 3 } }).value().is_null());
    });
}

TEST_F(CanvasWindow, StartsAndStopsAreLoggedWithoutCredentials)
{
    // Created before the run so that it catches the messages of the commands, from info level
    // upwards.
    testing::CapturedLog log({ "kemra::mpv_canvas" }, spdlog::level::info);
    // Snapshots taken between the steps, which let the checks after the loop tell which command
    // logged what.
    std::string after_unknown_stop, after_start;
    run([&] {
        auto unknown = call("multiview_canvas_stop", { { "slotId", 4 } });
        ASSERT_TRUE(unknown) << unknown.error().message;
        EXPECT_TRUE(unknown.value().is_null());
        after_unknown_stop = log.text();

        auto url = server.url("/live/viewer/s3cret/7.ts?token=t0ken");
        auto at = url.find("://");
        url.insert(at + 3, "someone:pa55@");
        ASSERT_TRUE(call("multiview_canvas_start",
            { { "slotId", 4 }, { "url", url }, { "x", 10 }, { "y", 20 }, { "width", 320 }, { "height", 180 } }));
        // Taken before the stop, so the checks on this text concern the start alone.
        after_start = log.text();
        ASSERT_TRUE(call("multiview_canvas_stop", { { "slotId", 4 } }));
    });
    // Stopping a slot that is not there succeeds, but must not claim in the log that something was
    // stopped.
    EXPECT_EQ(after_unknown_stop, "");
    // The match ends at the scheme, which leaves open how the rest of the address is written; the
    // loop below checks what must not be in it.
    EXPECT_NE(after_start.find("[CanvasMultiview] Starting slot 4 with resolution 320x180 for http://"), std::string::npos)
        << after_start;
    // The user, the password, the path segment and the token are searched for one by one, so a
    // failure names the part that leaked.
    for (const char* secret : { "someone", "pa55", "s3cret", "t0ken" })
        EXPECT_EQ(after_start.find(secret), std::string::npos) << secret << " in " << after_start;
    EXPECT_NE(log.text().find("[CanvasMultiview] Stopping slot 4"), std::string::npos) << log.text();
}

// A misspelt option would be skipped without a word at run time.
TEST(CanvasPlayer, EveryOptionIsOneTheLibraryTakes)
{
    // A bare player without window or slot is enough, as the options are set before it is
    // initialized.
    auto player = mpv_core::MpvHandle::create();
    ASSERT_TRUE(player) << player.error().message;
    for (const auto& option : canvas_player_options(2)) {
        // Checks the value along with the name, since a known option with an unacceptable value is
        // refused too.
        auto set = player.value()->set_text(option.name, option.value);
        EXPECT_TRUE(set) << option.name << "=" << option.value << ": " << (set ? "" : set.error().message);
    }
    // Options accepted one at a time must also let the player start as a set.
    EXPECT_TRUE(player.value()->initialize());
}

}
}
