/*
 * Checks how a window's geometry is written on saving and put back on restoring, with the
 * fixture's window, tracker and app in place of a real desktop. Saving combines the window's
 * present state, the tracker's last normal geometry and the earlier state file, then writes the
 * state file and puts the start-up size into the settings store. Restoring reads the state file
 * and acts on the window, whose calls are recorded as steps so that their order can be compared.
 */
#include "window_state/restore_window_state.h"
#include "window_state/save_window_state.h"

#include "core/json_parse.h"
#include "shell/store.h"
#include "support/captured_log.h"
#include "window_state/window_state_file.h"
#include "window_state_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kemra::window_state {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The helpers read and write the files directly, so a test sees what reached the disk and not what
// the store holds in memory.
class SaveWindowState : public ::testing::Test, protected WindowStateFixture {
protected:
    std::string saved() { return std::filesystem::exists(state_file()) ? kemra::testing::read_text(state_file()) : "none"; }
    // Gives a null value both when the settings file does not exist and when it has no "settings"
    // entry.
    Json settings()
    {
        if (!std::filesystem::exists(settings_file()))
            return Json();
        return parse_json(kemra::testing::read_text(settings_file())).value().value("settings", Json());
    }
    // Writes behind the store's back: a store that is already open keeps its old content until it
    // is reloaded.
    void seed_settings(const char* text) { kemra::testing::write_text(settings_file(), text); }
    void remember(WindowState geometry)
    {
        // The geometry is shared state under its own mutex, apart from the one that guards the
        // maximised flag.
        std::lock_guard lock(tracker->geometry_mutex);
        tracker->last_normal_geometry = geometry;
    }
};

TEST_F(SaveWindowState, ANormalWindowSavesItsLogicalSizeAndPhysicalPlaceAndTheStartupSize)
{
    // 853 x 480 logical at 1.5 is a 1280 x 720 physical window.
    window->size = shell::WindowSize { 853, 480 };
    window->scale = 1.5;
    save_window_state(*app);

    // Only the size is logical. The position stays in physical pixels, so 100,50 is saved as it is
    // despite the scale of 1.5.
    EXPECT_EQ(saved(), R"({"width":853,"height":480,"x":100,"y":50,"maximized":false,"fullscreen":false})");
    EXPECT_EQ(settings(), Json::parse(R"({"startupWidth":853,"startupHeight":480})"));
    struct stat info {};
    ASSERT_EQ(::stat(state_file().c_str(), &info), 0);
    // The mask drops the file type bits; what remains allows reading and writing to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(SaveWindowState, SizesGoThroughTheOneStoreInstanceSoNothingTheStoreHoldsIsLost)
{
    auto store = app->stores().open(".settings.dat").value();
    store->set("settings", Json::parse(R"({"theme":"dark","startupWidth":1})"));
    store->set("other", 5); // not saved yet: a direct edit of the file would lose it at the next save
    save_window_state(*app);
    // Writes the store's whole content. Had the sizes gone straight into the file, this save would
    // put the old startupWidth of 1 back.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(settings(), Json::parse(R"({"theme":"dark","startupWidth":1280,"startupHeight":720})"));
    EXPECT_EQ(store->get("other"), Json(5));
}

TEST_F(SaveWindowState, DontSaveSizeKeepsPositionAndFlagsAndLeavesTheSettingsAlone)
{
    seed_settings(R"({"settings":{"dontSaveWindowSizeOnClose":true,"startupWidth":1000}})");
    save_window_state(*app);
    // A size of zero stands for one that was not saved, while the position and the flags are still
    // recorded.
    EXPECT_EQ(saved(), R"({"width":0,"height":0,"x":100,"y":50,"maximized":false,"fullscreen":false})");
    EXPECT_EQ(settings()["startupWidth"], 1000);

    // Only the boolean true counts.
    seed_settings(R"({"settings":{"dontSaveWindowSizeOnClose":"true"}})");
    // The first save opened the store, which still holds the old settings, so the newly seeded
    // file counts only after a reload.
    ASSERT_TRUE(app->stores().open(".settings.dat").value()->reload());
    save_window_state(*app);
    EXPECT_EQ(saved(), R"({"width":1280,"height":720,"x":100,"y":50,"maximized":false,"fullscreen":false})");
}

TEST_F(SaveWindowState, ANormalWindowTooSmallOrOffScreenSavesNothing)
{
    // Each pair has one fault: the first is too narrow at an acceptable place, the second has a
    // good size far off the screen.
    for (auto [size, position] : { std::pair { shell::WindowSize { 390, 700 }, shell::WindowPosition { 0, 0 } },
             std::pair { shell::WindowSize { 800, 600 }, shell::WindowPosition { -32000, -32000 } } }) {
        window->size = size;
        window->position = position;
        save_window_state(*app);
        EXPECT_EQ(saved(), "none");
        EXPECT_EQ(settings(), Json());
    }
}

TEST_F(SaveWindowState, AMaximisedOrFullScreenWindowSavesTheGeometryItWillReturnTo)
{
    window->maximized = true;
    window->size = shell::WindowSize { 1920, 1080 };
    window->position = shell::WindowPosition { 0, 0 };

    // No tracker geometry: the earlier file's.
    ASSERT_TRUE(write_window_state_file(state_file(), { 1000, 700, 20, 30, false, false }));
    save_window_state(*app);
    // The geometry comes from the earlier file but the maximised flag from the window, which is
    // why the file's false turns into true.
    EXPECT_EQ(saved(), R"({"width":1000,"height":700,"x":20,"y":30,"maximized":true,"fullscreen":false})");

    // The tracker's comes first.
    remember({ 1100, 800, 40, 60 });
    save_window_state(*app);
    EXPECT_EQ(saved(), R"({"width":1100,"height":800,"x":40,"y":60,"maximized":true,"fullscreen":false})");

    // Full screen: whether it was maximised comes from the tracker.
    window->fullscreen = true;
    // The window itself now reports that it is not maximised, so the true in the saved file can
    // only come from the tracker.
    window->maximized = false;
    {
        std::lock_guard lock(tracker->maximized_mutex);
        tracker->maximized = true;
    }
    save_window_state(*app);
    EXPECT_EQ(saved(), R"({"width":1100,"height":800,"x":40,"y":60,"maximized":true,"fullscreen":true})");
    // The start-up size follows the normal geometry of 1100 x 800 and not the 1920 x 1080 the
    // window fills at the moment.
    EXPECT_EQ(settings(), Json::parse(R"({"startupWidth":1100,"startupHeight":800})"));
}

TEST_F(SaveWindowState, AMaximisedWindowWithNothingBetterFallsBackToItsCurrentGeometry)
{
    window->maximized = true;
    window->position = shell::WindowPosition { -32000, -32000 };
    kemra::testing::CapturedLog log({ "kemra::window_state" });
    save_window_state(*app);
    EXPECT_THAT(log.text(), HasSubstr("[WindowState] Ignoring invalid restored position: (-32000, -32000)"));
    // With neither a tracker geometry nor an earlier file, the window's own position is the last
    // resort, and a bad one means that nothing is written.
    EXPECT_EQ(saved(), "none");

    // Its size cannot be read: zeros, and the start-up size of a full display.
    window->size.reset();
    save_window_state(*app);
    // Without a size the current geometry is not used at all, so the position is zero as well and
    // the bad one no longer blocks the save.
    EXPECT_EQ(saved(), R"({"width":0,"height":0,"x":0,"y":0,"maximized":true,"fullscreen":false})");
    EXPECT_EQ(settings(), Json::parse(R"({"startupWidth":1920,"startupHeight":1080})"));
}

// Deriving shares the helpers and gives these tests a suite of their own; the save tests are not
// run again.
class RestoreWindowState : public SaveWindowState {
};

TEST_F(RestoreWindowState, PutsTheWindowBackAndShowsIt)
{
    struct Case {
        const char* file;
        std::vector<std::string> steps;
    };
    // A position of 0,0 causes no move, and a size is applied only ahead of maximising, so that
    // the window has a normal size to return to. Showing comes last, after the geometry is
    // settled. An unreadable file leaves the window untouched.
    const Case cases[] = {
        { R"({"width":1000,"height":700,"x":20,"y":30})", { "move 20,30", "show" } },
        { R"({"width":1000,"height":700,"x":0,"y":0,"maximized":false})", { "show" } },
        { R"({"width":1000,"height":700,"x":20,"y":30,"maximized":true})", { "move 20,30", "size 1000x700", "maximize", "show" } },
        { R"({"width":0,"height":0,"x":20,"y":30,"fullscreen":true})", { "move 20,30", "fullscreen", "show" } },
        { R"({"width":1000,)", {} },
    };
    for (const auto& c : cases) {
        kemra::testing::write_text(state_file(), c.file);
        // The steps pile up over calls, so each case starts from an empty list.
        window->steps.clear();
        restore_window_state(*app, false);
        EXPECT_EQ(window->steps, c.steps) << c.file;
    }
}

TEST_F(RestoreWindowState, ATrayStartStaysHiddenAndDefersMaximisingToTheFirstShow)
{
    kemra::testing::write_text(state_file(), R"({"width":1000,"height":700,"x":20,"y":30,"maximized":true})");
    restore_window_state(*app, true);
    EXPECT_EQ(window->steps, (std::vector<std::string> { "move 20,30", "size 1000x700" }));
    // Maximising is left as a flag for the first show, while the position and size are applied at
    // once to the hidden window.
    EXPECT_TRUE(tracker->maximize_on_next_show.load());
    EXPECT_FALSE(tracker->fullscreen_on_next_show.load());
}

TEST_F(RestoreWindowState, AFarOffPositionIsDiscardedAndRepairedOnDisk)
{
    kemra::testing::write_text(state_file(), R"({"width":1000,"height":700,"x":-10000,"y":5,"maximized":true})");
    window->size = shell::WindowSize { 350, 280 };
    window->position = shell::WindowPosition { 15, -20000 };
    kemra::testing::CapturedLog log({ "kemra::window_state" });
    restore_window_state(*app, false);

    EXPECT_THAT(log.text(), HasSubstr("[WindowState] Discarding invalid saved position: (-10000, 5)"));
    // The repair starts from the window's present geometry: 350 x 280 is raised to the minimum of
    // 400 x 300, x stays 15, and y goes from -20000 to 0. The maximised flag of the discarded
    // state is dropped too.
    EXPECT_EQ(saved(), R"({"width":400,"height":300,"x":15,"y":0,"maximized":false,"fullscreen":false})");
    EXPECT_EQ(window->steps, (std::vector<std::string> { "show", "focus" })) << "not maximised";

    // The repaired file is valid: the next start restores it quietly.
    kemra::testing::CapturedLog next({ "kemra::window_state" });
    window->steps.clear();
    restore_window_state(*app, false);
    EXPECT_THAT(next.text(), Not(HasSubstr("Discarding")));
    // One coordinate other than zero is enough for a move, so 15,0 is applied where 0,0 would be
    // skipped.
    EXPECT_EQ(window->steps, (std::vector<std::string> { "move 15,0", "show" }));
}

}
}
