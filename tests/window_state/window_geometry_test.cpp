/*
 * These tests set fields on a fake window, pass it to handle_geometry_event and read back what the
 * tracker stored, taking its locks to do so. The conversion from physical pixels to a logical
 * record is checked on its own, without an app. The last test reaches the tracker through the
 * player's memory interface, where a stored geometry is tried first and the state file second.
 */
#include "window_state/window_geometry.h"

#include "mpv_core/window_geometry_memory.h"
#include "window_state/window_state_file.h"
#include "window_state_fixture.h"

#include <gtest/gtest.h>

namespace kemra::window_state {
namespace {

// Two empty values count as equal and an empty one never equals a filled one, so a case can expect
// "nothing recorded" through the same call.
bool same(const std::optional<WindowState>& a, const std::optional<WindowState>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->width == b->width && a->height == b->height && a->x == b->x && a->y == b->y
        && a->maximized == b->maximized && a->fullscreen == b->fullscreen;
}

std::string text(const std::optional<WindowState>& state)
{
    return state ? serialize_window_state(*state) : "none";
}

class GeometryEvents : public ::testing::Test, protected WindowStateFixture {
protected:
    // Returns a copy taken under the lock, so the caller can compare it after the lock is
    // released. The maximized flag has a mutex of its own.
    std::optional<WindowState> recorded()
    {
        std::lock_guard lock(tracker->geometry_mutex);
        return tracker->last_normal_geometry;
    }
    bool maximized()
    {
        std::lock_guard lock(tracker->maximized_mutex);
        return tracker->maximized;
    }
};

TEST(LogicalRecord, DividesByScaleRoundingHalvesAwayFromZeroAndKeepsThePositionPhysical)
{
    struct Case {
        PhysicalGeometry physical;
        std::uint32_t width, height;
    };
    // For example 1001 / 1.5 is 667.33 and gives 667, while 601 / 1.5 is 400.67 and gives 401. In
    // the last row a width of 2^33 doesn't fit in 32 bits and is held at the largest value instead
    // of wrapping to 0.
    const Case cases[] = {
        { { 1001, 601, -5, 7, 1.5 }, 667, 401 },
        { { 1001, 601, -5, 7, 2.0 }, 501, 301 }, // 500.5 and 300.5 go up
        { { 1280, 720, -5, 7, 1.0 }, 1280, 720 },
        { { 1280, 720, -5, 7, 0.0 }, 1280, 720 }, // a broken scale counts as 1
        { { 0x1'0000'0000ULL * 2, 300, -5, 7, 1.0 }, 0xFFFF'FFFFU, 300 },
    };
    for (const auto& c : cases) {
        auto state = logical_record(c.physical);
        EXPECT_EQ(state.width, c.width);
        EXPECT_EQ(state.height, c.height);
        EXPECT_EQ(state.x, -5);
        EXPECT_EQ(state.y, 7);
        EXPECT_FALSE(state.maximized || state.fullscreen);
    }
}

TEST_F(GeometryEvents, RecordsOnlyPlausibleNormalGeometry)
{
    struct Case {
        const char* what;
        shell::WindowSize size;
        shell::WindowPosition position;
        double scale;
        std::optional<WindowState> expected;
    };
    const Case cases[] = {
        { "a normal window", { 1280, 720 }, { 100, 50 }, 1.0, WindowState { 1280, 720, 100, 50 } },
        { "the smallest size", { 400, 300 }, { 0, 0 }, 1.0, WindowState { 400, 300, 0, 0 } },
        { "too narrow", { 399, 800 }, { 0, 0 }, 1.0, std::nullopt },
        { "a minimised window's place", { 1280, 720 }, { -32000, -32000 }, 1.0, std::nullopt },
        { "just on screen", { 1280, 720 }, { -9999, -9999 }, 1.0, WindowState { 1280, 720, -9999, -9999 } },
        // 350 x 250 logical is 700 x 500 physical: large enough, recorded logical.
        { "a scaled window", { 350, 250 }, { 10, 10 }, 2.0, WindowState { 350, 250, 10, 10 } },
    };
    for (const auto& c : cases) {
        // The tracker lives through the whole loop, so without this reset a refused geometry would
        // show the record of the case before it instead of none.
        tracker->last_normal_geometry.reset();
        window->size = c.size;
        window->position = c.position;
        window->scale = c.scale;
        handle_geometry_event(*app, *window);
        EXPECT_TRUE(same(recorded(), c.expected)) << c.what << ": " << text(recorded());
    }
}

TEST_F(GeometryEvents, MaximisingKeepsTheSizeToReturnToAndFullScreenChangesNothing)
{
    // Stores the fake window's starting geometry, 1280 x 720 at 100, 50. The maximised event below
    // must leave this record in place.
    handle_geometry_event(*app, *window);
    window->maximized = true;
    window->size = shell::WindowSize { 1920, 1080 };
    window->position = shell::WindowPosition { 0, 0 };
    handle_geometry_event(*app, *window);
    EXPECT_TRUE(maximized());
    EXPECT_TRUE(same(recorded(), WindowState { 1280, 720, 100, 50 })) << text(recorded());

    // The fake now says full screen and not maximised. The tracker's flag stays true only if full
    // screen is tested before the maximised answer is stored.
    window->fullscreen = true;
    window->maximized = false;
    handle_geometry_event(*app, *window);
    EXPECT_TRUE(maximized()) << "full screen leaves the maximized field alone";

    // A failed full-screen question counts as not full screen, a failed
    // maximised question as not maximised, an unreadable scale as 1.
    window->failing_queries = { "is_fullscreen", "is_maximized" };
    window->scale.reset();
    // The fake's fullscreen field is still true, so it is the failed query that lets this event
    // through. The 1920 x 1080 size, held back while maximised, is now recorded as normal
    // geometry.
    handle_geometry_event(*app, *window);
    EXPECT_FALSE(maximized());
    EXPECT_TRUE(same(recorded(), WindowState { 1920, 1080, 0, 0 })) << text(recorded());

    window->size.reset();
    handle_geometry_event(*app, *window);
    EXPECT_TRUE(same(recorded(), WindowState { 1920, 1080, 0, 0 })) << "an unreadable size records nothing";
}

TEST_F(GeometryEvents, TheRememberedGeometryFallsBackToTheFileWhenTheTrackersIsTooSmall)
{
    auto memory = app->state<mpv_core::WindowGeometryMemory>();
    ASSERT_NE(memory, nullptr) << "the tracker is also the player's geometry memory";
    // Nothing has been recorded and no state file has been written yet, so both sources are empty.
    EXPECT_FALSE(memory->remembered_window_geometry());

    ASSERT_TRUE(write_window_state_file(state_file(), { 1600, 900, 30, 40, true, false }));
    // No scale applies on this path: 350 x 250 is judged as it stands and is below the 400 x 300
    // minimum, though the same numbers pass in an event at scale 2. The file's record is returned
    // with its maximized flag.
    memory->set_last_normal_geometry({ 350, 250, 10, 10 });
    EXPECT_TRUE(same(memory->remembered_window_geometry(), WindowState { 1600, 900, 30, 40, true, false }));

    // A coordinate of -10000 is already off screen, where -9999 is still accepted. The file fails
    // for another reason, its width of 300.
    memory->set_last_normal_geometry({ 800, 600, -10000, 10 });
    kemra::testing::write_text(state_file(), R"({"width":300,"height":900,"x":0,"y":0})");
    EXPECT_FALSE(memory->remembered_window_geometry()) << "neither is valid";

    // A valid tracker record is enough by itself, even with an unusable file on disk.
    memory->set_last_normal_geometry({ 800, 600, 5, 6 });
    EXPECT_TRUE(same(memory->remembered_window_geometry(), WindowState { 800, 600, 5, 6 }));
}

}
}
