/*
 * Runs the fullscreen and geometry commands against fakes and checks which window steps they take,
 * in what order, and where the in-process picture ends up. Each command goes through the harness,
 * reads the fake window's state and leaves its traces in three places: the window's step list, the
 * geometry memory and the surface's placements. The fakes are shared between the test and the app,
 * so a test sets them up before a call and reads them after it. They keep their state from one
 * call to the next, so tests that call twice reset what the first call changed.
 */
#include "player_harness.h"

#include "mpv_core/mpv_core_state.h"
#include "mpv_core/player_tasks.h"
#include "mpv_core/stop_signal.h"
#include "mpv_core/video_surface.h"
#include "mpv_core/window_geometry_memory.h"
#include "shell/window_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kemra::mpv_core {
namespace {

using ::testing::ElementsAre;
using testing::PlayerHarness;

// A main window that records the steps asked of it.
class FakeWindow final : public shell::WindowControl {
public:
    // Kept in call order, because the tests compare the whole list: an extra, missing or swapped
    // step fails them.
    std::vector<std::string> steps;
    bool fullscreen { false };
    bool maximized { false };
    shell::WindowSize size { 1920, 1080 };
    shell::WindowPosition position { 10, 20 };
    double scale { 1.0 };
    // When set, native_handle() fails with this text, as for a window without a usable handle.
    std::optional<std::string> handle_error;
    std::string failing_step; // answers the shell's error instead

    const std::string& label() const override { return m_label; }
    Result<bool> is_fullscreen() override { return fullscreen; }
    Result<bool> is_maximized() override { return maximized; }
    Result<bool> is_minimized() override { return false; }
    Result<bool> is_visible() override { return true; }
    Result<shell::WindowSize> inner_size() override { return size; }
    Result<shell::WindowPosition> outer_position() override { return position; }
    Result<double> scale_factor() override { return scale; }
    Result<std::optional<shell::WindowSize>> current_monitor_size() override { return std::optional<shell::WindowSize> {}; }
    // Records the step but leaves the maximized flag alone, unlike unmaximize() and
    // set_fullscreen(), which update theirs.
    Result<void> maximize() override { return step("maximize"); }
    Result<void> unmaximize() override
    {
        maximized = false;
        return step("unmaximize");
    }
    Result<void> minimize() override { return step("minimize"); }
    Result<void> show() override { return step("show"); }
    Result<void> hide() override { return step("hide"); }
    Result<void> set_focus() override { return step("focus"); }
    Result<void> set_fullscreen(bool on) override
    {
        // The flag changes before the step can fail, so a test that repeats a toggle has to set
        // fullscreen again first.
        fullscreen = on;
        return step(on ? "fullscreen on" : "fullscreen off");
    }
    Result<void> set_size(shell::WindowSize s) override { return step(fmt::format("size {}x{}", s.width, s.height)); }
    Result<void> set_position(shell::WindowPosition p) override { return step(fmt::format("position {},{}", p.x, p.y)); }
    // This and the three calls below succeed without being recorded, so they never show up in the
    // compared step lists.
    Result<void> set_title(const std::string&) override { return {}; }
    Result<void> start_dragging() override { return {}; }
    Result<void> close() override { return {}; }
    Result<void> destroy() override { return {}; }
    Result<std::uint64_t> native_handle() override
    {
        if (handle_error)
            return Error { *handle_error };
        return std::uint64_t { 42 };
    }

private:
    Result<void> step(std::string name)
    {
        // Recorded before the failure check, so a failing step appears in the list as well.
        steps.push_back(name);
        if (name == failing_step)
            return Error::format("{} failed", name);
        return {};
    }
    std::string m_label { "main" };
};

// Optionals tell a call that was never made from one that stored false or a zero geometry.
class FakeMemory final : public WindowGeometryMemory {
public:
    std::optional<bool> maximized;
    std::optional<NormalGeometry> recorded;
    std::optional<NormalGeometry> remembered;

    void set_maximized(bool value) override { maximized = value; }
    void set_last_normal_geometry(const NormalGeometry& geometry) override { recorded = geometry; }
    std::optional<NormalGeometry> remembered_window_geometry() override { return remembered; }
};

// The in-process player's picture, recording where it is asked to sit.
class RecordingSurface final : public VideoSurface {
public:
    // One entry for each place() call, so the size shows how often the player was fitted and the
    // entry shows where.
    std::vector<VideoPlacement> placements;

    Result<void> attach(std::shared_ptr<MpvHandle>) override { return {}; }
    void place(const VideoPlacement& placement) override { placements.push_back(placement); }
    void destroy() override { }
    std::uint64_t frames_rendered() const override { return 0; }
};

class WindowCommands : public ::testing::Test {
protected:
    WindowCommands()
    {
        // The engine setting decides where geometry goes; with "libmpv" it reaches the surface
        // below.
        harness.set_settings({ { "playerEngine", "libmpv" } });
        harness.app().add_window(window);
        harness.app().manage<WindowGeometryMemory>(memory);
        // Installs a player that has just a stop signal and a surface. Placements can then be
        // checked without starting mpv.
        harness.app().state<MpvCoreState>()->install({ nullptr, std::make_shared<StopSignal>(), nullptr, surface });
    }

    PlayerHarness harness;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeMemory> memory = std::make_shared<FakeMemory>();
    std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>();
};

TEST_F(WindowCommands, EnteringFullscreenFromMaximizedRemembersTheNormalGeometry)
{
    window->maximized = true;
    window->scale = 1.5;
    window->size = { 1280, 720 }; // logical: 1920 by 1080 physical
    // A command that succeeds answers JSON null. A failure turns into the string "failed", so the
    // comparison breaks instead of reading an empty result.
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen").value_or("failed"), Json(nullptr));
    // The window leaves the maximized state first, so that the geometry saved is the normal one.
    EXPECT_THAT(window->steps, ElementsAre("unmaximize", "fullscreen on"));
    ASSERT_EQ(surface->placements.size(), 1u) << "the player is refitted";
    EXPECT_TRUE(surface->placements[0].fill);
    // The memory keeps the state from before the toggle, although the window is no longer
    // maximized by now. The geometry itself is stored as not maximized.
    EXPECT_EQ(memory->maximized, true);
    ASSERT_TRUE(memory->recorded);
    // The logical width is stored as it is; with a scale of 1.5, a physical one would read 1920.
    EXPECT_EQ(memory->recorded->width, 1280u);
    EXPECT_EQ(memory->recorded->height, 720u);
    EXPECT_EQ(memory->recorded->x, 10);
    EXPECT_FALSE(memory->recorded->maximized);
}

TEST_F(WindowCommands, ASmallWindowIsNotRemembered)
{
    // A width of 399 is too small to be worth restoring, even though the height is ample.
    window->size = { 399, 600 };
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen").value_or("failed"), Json(nullptr));
    EXPECT_THAT(window->steps, ElementsAre("fullscreen on"));
    // The maximized flag is still written, as false; only the geometry is left out.
    EXPECT_EQ(memory->maximized, false);
    EXPECT_FALSE(memory->recorded);
    // The first toggle left the fake in fullscreen, and without this reset the next one would take
    // the leaving path.
    window->fullscreen = false;
    window->size = { 800, 600 };
    // The size is now reasonable, but the position is far off any screen and rules the geometry
    // out.
    window->position = { -10000, 0 };
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen").value_or("failed"), Json(nullptr));
    EXPECT_FALSE(memory->recorded);
}

TEST_F(WindowCommands, LeavingFullscreenRestoresGeometryOrMaximizes)
{
    window->fullscreen = true;
    // Width and height come first, then x and y, as the expected steps show.
    memory->remembered = NormalGeometry { 1000, 700, 30, 40 };
    // A null restoreToMaximized counts as not asked for, so the remembered geometry is used.
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen", { { "restoreToMaximized", nullptr } }).value_or("failed"), Json(nullptr));
    EXPECT_THAT(window->steps, ElementsAre("fullscreen off", "size 1000x700", "position 30,40"));

    window->steps.clear();
    window->fullscreen = true;
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen", { { "restoreToMaximized", true } }).value_or("failed"), Json(nullptr));
    // The remembered geometry is still set here, yet no size or position step follows: maximizing
    // takes its place. Hiding comes first and showing last, which keeps the steps between them off
    // the screen.
    EXPECT_THAT(window->steps, ElementsAre("hide", "fullscreen off", "maximize", "show"));

    window->steps.clear();
    window->fullscreen = true;
    memory->remembered.reset();
    EXPECT_EQ(harness.call("mpv_toggle_fullscreen").value_or("failed"), Json(nullptr));
    EXPECT_THAT(window->steps, ElementsAre("fullscreen off")) << "no valid geometry: the shell keeps its own";
}

TEST_F(WindowCommands, AFailedStepAfterHidingShowsTheWindowAgain)
{
    using Steps = std::vector<std::string>;
    // Both failures happen while the window is hidden. Each list ends in "show", since without it
    // the user would be left with no visible window.
    const std::pair<const char*, Steps> cases[] = {
        { "fullscreen off", { "hide", "fullscreen off", "show" } },
        { "maximize", { "hide", "fullscreen off", "maximize", "show" } },
    };
    for (const auto& [failing, steps] : cases) {
        window->steps.clear();
        // The previous round switched fullscreen off in the fake even where the step failed, so
        // each round has to start from fullscreen again.
        window->fullscreen = true;
        window->failing_step = failing;
        auto answer = harness.call("mpv_toggle_fullscreen", { { "restoreToMaximized", true } });
        ASSERT_FALSE(answer) << failing;
        // The caller gets the error of the step that failed; the "show" that follows it does not
        // replace it.
        EXPECT_EQ(answer.error().message, fmt::format("{} failed", failing));
        EXPECT_EQ(window->steps, steps) << failing;
    }
    EXPECT_TRUE(surface->placements.empty()) << "a failed toggle does not refit the player";

    window->steps.clear();
    window->fullscreen = false;
    // Tries the other direction. Entering fullscreen hides nothing, so its failure needs no
    // "show".
    window->failing_step = "fullscreen on";
    EXPECT_FALSE(harness.call("mpv_toggle_fullscreen"));
    EXPECT_THAT(window->steps, ElementsAre("fullscreen on")) << "nothing was hidden, nothing is shown";
}

TEST_F(WindowCommands, AnEmptyRectangleFillsTheWindowOnlyWhenBothSidesAreZero)
{
    struct Case {
        std::int32_t x, y;
        std::uint32_t width, height;
        bool fill, empty;
    };
    // With both sides zero the position is ignored, as {50,50,0,0} shows. With one side zero the
    // rectangle is passed on as empty and does not turn into a full window.
    const Case cases[] = {
        { 0, 0, 0, 0, true, false },
        { 50, 50, 0, 0, true, false },
        { 0, 0, 0, 300, false, true },
        { 0, 0, 300, 0, false, true },
        { 10, 20, 640, 360, false, false },
    };
    for (const auto& c : cases) {
        surface->placements.clear();
        auto placed = harness.call("mpv_set_geometry", { { "x", c.x }, { "y", c.y }, { "width", c.width }, { "height", c.height } });
        EXPECT_EQ(placed.value_or("failed"), Json(nullptr));
        ASSERT_EQ(surface->placements.size(), 1u);
        const auto& placement = surface->placements[0];
        // The doubled braces print literal ones, so the last case reads {10,20,640,360}.
        auto label = fmt::format("{{{},{},{},{}}}", c.x, c.y, c.width, c.height);
        EXPECT_EQ(placement.fill, c.fill) << label;
        EXPECT_EQ(placement.empty(), c.empty) << label;
        // A filling placement covers the whole window, so its numbers are not compared.
        if (!c.fill) {
            EXPECT_EQ(placement.x, c.x) << label;
            EXPECT_EQ(placement.y, c.y) << label;
            EXPECT_EQ(placement.width, c.width) << label;
            EXPECT_EQ(placement.height, c.height) << label;
        }
    }

    surface->placements.clear();
    // The last case placed the picture at {10,20,640,360}; a sync afterwards still asks for the
    // whole window.
    EXPECT_EQ(harness.call("mpv_sync_window").value_or("failed"), Json(nullptr));
    ASSERT_EQ(surface->placements.size(), 1u);
    EXPECT_TRUE(surface->placements[0].fill);
}

TEST_F(WindowCommands, GeometryGoesToTheChosenEngine)
{
    // The in-process engine needs the window's handle as well: its error comes back unchanged, and
    // nothing is placed.
    window->handle_error = "Unsupported window handle";
    EXPECT_EQ(harness.call("mpv_set_geometry", { { "x", 0 }, { "y", 0 }, { "width", 10 }, { "height", 10 } }).error().message,
        "Unsupported window handle");
    EXPECT_TRUE(surface->placements.empty());
    harness.set_settings({ { "playerEngine", "sidecar" } });
    // The handle still fails at this point, yet the sync succeeds, because the handle error does
    // not fail a sync for the sidecar engine.
    EXPECT_EQ(harness.call("mpv_sync_window").value_or("failed"), Json(nullptr));
    // With the handle working again, the next call tests the missing player window and not the
    // handle error.
    window->handle_error.reset();
    EXPECT_EQ(harness.call("mpv_set_geometry", { { "x", 0 }, { "y", 0 }, { "width", 10 }, { "height", 10 } }).value_or("f"),
        Json(nullptr)) << "no external player window: a warning and success";
    EXPECT_TRUE(surface->placements.empty()) << "the in-process picture stays where it was";
}

}
}
