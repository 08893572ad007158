// The viewer commands without a window: what a start that cannot make its
// picture leaves behind, and what a stop takes down.
#include "mpv_canvas/canvas_multiview_state.h"
#include "mpv_canvas/canvas_player.h"
#include "mpv_canvas/commands.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/video_surface.h"

#include "../shell/fake_main_thread.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace kemra::mpv_canvas {
namespace {

// Holds a share of the player until destroyed, as the GL surface does until
// its render context is freed.
class HoldingSurface final : public mpv_core::VideoSurface {
public:
    // Takes its share at construction, because `attach` ignores the player it is given.
    explicit HoldingSurface(std::shared_ptr<mpv_core::MpvHandle> player)
        : m_player(std::move(player))
    {
    }

    Result<void> attach(std::shared_ptr<mpv_core::MpvHandle>) override { return {}; }
    void place(const mpv_core::VideoPlacement&) override { }
    // Gives up the share, so a weak pointer to the player expires only once this has run and the
    // slot has let go as well.
    void destroy() override
    {
        destroyed = true;
        m_player.reset();
    }
    std::uint64_t frames_rendered() const override { return 0; }

    // Tests read this after the slot is gone, through the surface pointer they got from
    // `add_slot`.
    bool destroyed { false };

private:
    std::shared_ptr<mpv_core::MpvHandle> m_player;
};

class CanvasCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto paths = platform::AppPaths::from_environment();
        // Keeps the runtime folder inside the test's temporary folder.
        paths.runtime = dir.path() / "runtime";
        app = std::make_unique<shell::AppHandle>(paths, main_thread);
        // The commands find the same state object that the tests inspect.
        app->manage(state);
        for (auto& binding : commands())
            handlers.emplace(binding.name, std::move(binding.handler));
    }

    // Calls the handler directly on the test's thread, without a dispatcher. An unregistered name
    // throws from `at`.
    Result<Json> call(const std::string& name, Json args)
    {
        shell::Invocation invocation;
        invocation.command = name;
        invocation.args = std::move(args);
        shell::CommandContext context(*app, invocation);
        return handlers.at(name)(context);
    }

    // A running slot with a holding surface; the test keeps only weak shares.
    std::shared_ptr<HoldingSurface> add_slot(std::uint8_t id, std::weak_ptr<mpv_core::MpvHandle>& player)
    {
        auto created = create_canvas_player(id);
        EXPECT_TRUE(created) << (created ? "" : created.error().message);
        auto shared = created.release_value();
        // Only a weak share goes out to the test. When `shared` goes out of scope, the slot and
        // the surface are the two holders left.
        player = shared;
        auto surface = std::make_shared<HoldingSurface>(shared);
        // Put straight into the map, so no start command and no window are needed to get an
        // occupied slot.
        state->slots[id] = std::make_shared<CanvasSlot>(id, shared, surface, mpv_core::VideoPlacement {});
        return surface;
    }

    testing::TempDir dir { "kemra-canvas-commands" };
    // Declared before `app`, which refers to it, so it is destroyed after it.
    testing::FakeMainThread main_thread;
    std::unique_ptr<shell::AppHandle> app;
    std::shared_ptr<CanvasMultiviewState> state { std::make_shared<CanvasMultiviewState>() };
    std::map<std::string, shell::Handler> handlers;
};

TEST_F(CanvasCommands, AFailedStartLeavesTheSlotEmptyWithItsEarlierPlayerStopped)
{
    std::weak_ptr<mpv_core::MpvHandle> earlier;
    auto surface = add_slot(2, earlier);

    // The slot is occupied and the app has no main window, so the start gets as far as asking for
    // a video area and fails there.
    auto started = call("multiview_canvas_start",
        { { "slotId", 2 }, { "url", "http://127.0.0.1:9/none.ts" }, { "width", 320 }, { "height", 180 } });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "No video area for canvas slot 2: Main window not found");
    // Neither the earlier slot nor a half-made new one may remain.
    EXPECT_TRUE(state->all().empty());
    EXPECT_TRUE(surface->destroyed);
    // The test still holds the surface, so the player can only be gone if the surface was
    // destroyed and not merely dropped.
    EXPECT_TRUE(earlier.expired());
}

TEST_F(CanvasCommands, StopTakesDownOnlyItsSlot)
{
    std::weak_ptr<mpv_core::MpvHandle> second, third;
    auto second_surface = add_slot(2, second);
    auto third_surface = add_slot(3, third);

    // Slot 3 is set up the same way and serves as the control: its surface and player must come
    // through untouched.
    ASSERT_TRUE(call("multiview_canvas_stop", { { "slotId", 2 } }));
    EXPECT_TRUE(second_surface->destroyed);
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(third_surface->destroyed);
    EXPECT_FALSE(third.expired());
    ASSERT_EQ(state->all().size(), 1u);
    // The size was asserted first, since `front` on an empty list would be undefined.
    EXPECT_EQ(state->all().front()->id, 3);
}

}
}
