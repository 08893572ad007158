// The aspect lock on the real main window: the window manager is told the
// ratio through WM_NORMAL_HINTS, which keep the minimum size beside it.
#include "mpv_popout/commands.h"

#include "shell/app_handle.h"
#include "shell/assets.h"
#include "shell/dispatcher.h"
#include "shell/gtk/glib_main_thread.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/shell_app.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>

namespace kemra::mpv_popout {
namespace {

class EmptyPage final : public shell::AssetSource {
public:
    // Any name but the one page gives an empty optional, so the window loads a blank document with
    // no script of its own.
    std::optional<std::string> read(const std::string& name) const override
    {
        if (name != "index.html")
            return std::nullopt;
        return std::string("<!doctype html><html><body></body></html>");
    }
};

// The parts of WM_NORMAL_HINTS the lock touches; none while the window has none.
struct SizeHints {
    bool min_size { false };
    int min_width { 0 }, min_height { 0 };
    bool aspect { false };
    double min_aspect { 0 }, max_aspect { 0 };
};

std::optional<SizeHints> read_size_hints(std::uint64_t window)
{
    // Bits 4 and 7 of the first word say whether the minimum size and the aspect fields hold
    // anything.
    constexpr std::uint32_t P_MIN_SIZE = 1u << 4, P_ASPECT = 1u << 7;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<SizeHints> hints;
    // Reads up to 18 words without deleting the property. A failed connection or request gives a
    // null reply, and the result stays empty.
    auto* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    // The length is in bytes: 15 words of 4 bytes cover indexes 0 to 14, and 14 is the highest one
    // read below.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 15 * 4) {
        auto* v = static_cast<const std::int32_t*>(xcb_get_property_value(reply));
        auto flags = static_cast<std::uint32_t>(v[0]);
        // Each aspect is a numerator followed by its denominator, so 16 and 9 give about 1.778. A
        // zero denominator gives 0 instead of a division by zero.
        hints = SizeHints { (flags & P_MIN_SIZE) != 0, v[5], v[6], (flags & P_ASPECT) != 0,
            v[12] ? double(v[11]) / v[12] : 0, v[14] ? double(v[13]) / v[14] : 0 };
    }
    // The values point into the reply, so it is freed only after they have been copied out.
    std::free(reply);
    xcb_disconnect(connection);
    return hints;
}

TEST(PipAspectLock, SetsTheAspectHintAndClearsItForUnusableRatios)
{
    testing::TempDir dir("kemra-pip");
    // The display refuses connections for a moment while it resets after its last client left.
    bool display = false;
    // Up to 50 tries with 100 ms between them, about five seconds in all.
    for (int attempt = 0; attempt < 50 && !(display = gtk_init_check(nullptr, nullptr)); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(display) << "needs a display (the tests run under Xvfb)";
    auto paths = platform::AppPaths::from_environment();
    paths.runtime = dir.path() / "runtime";
    paths.data = dir.path() / "data";
    // These objects are destroyed in reverse order, so shell_app goes before the app, dispatcher
    // and page it was given.
    shell::GlibMainThread main_thread;
    shell::AppHandle app(paths, main_thread);
    shell::Dispatcher dispatcher(app);
    EmptyPage page;
    shell::ShellApp shell_app(app, dispatcher, page, {});
    ASSERT_TRUE(shell_app.start({}));

    std::map<std::string, shell::Handler> handlers;
    for (auto& binding : commands())
        handlers.emplace(binding.name, std::move(binding.handler));

    constexpr double RATIO = 16.0 / 9.0;
    // Each step: the ratio sent, and whether the aspect hint should then be there.
    struct Step {
        Json ratio;
        bool locked;
    };
    // A good ratio goes before each unusable one, so every clearing step has a hint to remove and
    // cannot pass on the state left by the step before.
    const std::vector<Step> steps { { RATIO, true }, { nullptr, false }, { RATIO, true }, { 0, false }, { RATIO, true },
        { -1, false }, { RATIO, true }, { std::numeric_limits<double>::infinity(), false } };

    // The state carried from one timer call to the next. It lives on the test's stack, which is
    // enough because the loop ends before the test returns. `next` is the current step, and
    // `waiting` means its command was sent and its hint is still awaited.
    struct Run {
        shell::AppHandle& app;
        std::map<std::string, shell::Handler>& handlers;
        const std::vector<Step>& steps;
        std::size_t next { 0 };
        bool waiting { false };
        int polls { 0 };
        std::vector<std::string> failures;
        std::vector<SizeHints> seen;
    } run { app, handlers, steps };

    // The plus turns the lambda into the plain function pointer GLib takes, so the state comes in
    // through `data`. Each call either sends or checks, then returns, which lets the main loop
    // handle events between the two.
    g_timeout_add(50, +[](gpointer data) -> gboolean {
        auto& r = *static_cast<Run*>(data);
        auto window = r.app.main_window();
        auto finish = [&] {
            r.app.exit(0);
            return G_SOURCE_REMOVE;
        };
        auto xid = window->native_handle();
        // Gives up after 200 polls, about ten seconds. No failure is noted here; the count of
        // `seen` fails the test instead.
        if (!xid)
            return ++r.polls > 200 ? finish() : G_SOURCE_CONTINUE;
        // Set once, before the first command. Every later reading must still show 360 by 203.
        if (r.next == 0 && !r.waiting)
            (void)window->set_min_size({ 360, 203 });
        if (!r.waiting) {
            shell::Invocation invocation;
            invocation.command = "set_pip_aspect_lock";
            invocation.args = { { "ratio", r.steps[r.next].ratio } };
            invocation.window_label = shell::MAIN_WINDOW_LABEL;
            shell::CommandContext context(r.app, invocation);
            // The handler is called directly, not through the dispatcher. Success with a null
            // value is expected for the unusable ratios too. A wrong answer is noted, but the step
            // still goes on to check the hint.
            if (auto answer = r.handlers.at("set_pip_aspect_lock")(context); !answer || !answer.value().is_null())
                r.failures.push_back(fmt::format("step {}: {}", r.next, answer ? answer.value().dump() : answer.error().message));
            r.waiting = true;
            r.polls = 0;
            return G_SOURCE_CONTINUE;
        }
        auto hints = read_size_hints(xid.value());
        // Hints that cannot be read yet count as not changed, so the step is polled again.
        if (hints && hints->aspect == r.steps[r.next].locked) {
            r.seen.push_back(*hints);
            r.waiting = false;
            return ++r.next == r.steps.size() ? finish() : G_SOURCE_CONTINUE;
        }
        if (++r.polls > 200) {
            r.failures.push_back(fmt::format("step {}: the hints never changed", r.next));
            return finish();
        }
        return G_SOURCE_CONTINUE;
    }, &run);
    shell_app.run();

    EXPECT_TRUE(run.failures.empty()) << fmt::format("{}", fmt::join(run.failures, "; "));
    // This must stop the test on a mismatch, because the loop below takes one reading for each
    // step.
    ASSERT_EQ(run.seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& hints = run.seen[i];
        EXPECT_TRUE(hints.min_size) << "step " << i;
        EXPECT_EQ(hints.min_width, 360) << "step " << i;
        EXPECT_EQ(hints.min_height, 203) << "step " << i;
        if (steps[i].locked) {
            // The hint holds the ratio as a fraction of two integers, so it is compared within
            // 0.001 and not exactly.
            EXPECT_NEAR(hints.min_aspect, RATIO, 1e-3) << "step " << i;
            EXPECT_NEAR(hints.max_aspect, RATIO, 1e-3) << "step " << i;
        }
    }
}

}
}
