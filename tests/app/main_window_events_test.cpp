/*
 * Tests the decision taken when the main window is asked to close: hide to the tray, close after
 * the closing steps, or stay open while a recording is asked about. Each test sets the tray and
 * recording flags, makes one call and examines what it left behind: window steps, geometry file,
 * checkpoints and dialogs.
 */
#include "app/main_window_events.h"

#include "exit_guard/exit_guard.h"
#include "services/fake_platform.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "tray/tray_state.h"
#include "window_state/window_state_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kemra::app {
namespace {

using ::testing::HasSubstr;

// Stands in for the recorder: checkpoints are counted, and a test sets `recording` itself.
// Stopping clears that flag, so later questions are answered with no.
class RecordingDvr final : public exit_guard::DvrShutdown {
public:
    void checkpoint() override { ++checkpoints; }
    bool recording_in_progress() override { return recording; }
    void stop() override { recording = false; }
    int checkpoints { 0 };
    bool recording { false };
};

class MainWindowClose : public ::testing::Test {
protected:
    MainWindowClose()
    {
        // The app needs paths inside the temporary folder, so it is built here and not in the
        // member list. The tracker and tray states are in place before the guard is made and
        // before a test can ask for a decision.
        platform::AppPaths paths;
        paths.data = folder / "data";
        app.emplace(paths, main_thread, 1);
        app->add_window(window);
        window_state::manage_window_state(*app);
        app->manage(tray);
        guard.emplace(*app, dvr, dialogs, [] {});
    }

    // The file's existence is the sign that the closing steps saved the geometry.
    bool geometry_saved() const { return std::filesystem::exists(folder / "data" / "window_state.json"); }

    kemra::testing::TempDir folder;
    kemra::testing::FakeMainThread main_thread;
    std::shared_ptr<kemra::testing::FakeWindow> window { std::make_shared<kemra::testing::FakeWindow>() };
    std::shared_ptr<tray::TrayState> tray { std::make_shared<tray::TrayState>() };
    std::shared_ptr<RecordingDvr> dvr { std::make_shared<RecordingDvr>() };
    std::shared_ptr<kemra::testing::FakeDialogs> dialogs { std::make_shared<kemra::testing::FakeDialogs>() };
    // Declared after the fakes it uses and before the guard. Members are destroyed in reverse, so
    // the guard goes before the app it was given, and the app before its main thread.
    std::optional<shell::AppHandle> app;
    std::optional<exit_guard::ExitGuard> guard;
};

TEST_F(MainWindowClose, MinimiseToTrayHidesTheWindowAndStopsNothing)
{
    tray->icon_shown = true;
    tray->minimize_to_tray = true;
    kemra::testing::CapturedLog log({ "kemra::tray" });
    EXPECT_EQ(decide_main_window_close(*app, *window, &*guard), shell::CloseDecision::KeepOpen);
    // Comparing the whole list also rules out further window steps.
    EXPECT_EQ(window->steps, (std::vector<std::string> { "hide" }));
    EXPECT_THAT(log.text(), HasSubstr("[Tray] Minimize-to-tray enabled; hiding window instead of closing."));
    EXPECT_FALSE(geometry_saved());
    EXPECT_EQ(dvr->checkpoints, 0);
}

// The icon flag keeps its default here, so the setting alone is shown not to be enough for hiding.
TEST_F(MainWindowClose, WithoutATrayShowingTheIconTheWindowClosesAfterItsCloseSteps)
{
    tray->minimize_to_tray = true; // on, but nothing could bring the window back
    EXPECT_EQ(decide_main_window_close(*app, *window, &*guard), shell::CloseDecision::Close);
    EXPECT_TRUE(window->steps.empty());
    EXPECT_TRUE(geometry_saved());
    EXPECT_EQ(dvr->checkpoints, 1);
}

// Although the dialog's answer is set to Ok, this call must still return KeepOpen, with exactly
// one message shown.
TEST_F(MainWindowClose, ARunningRecordingIsAskedAboutBeforeTheWindowGoes)
{
    dvr->recording = true;
    dialogs->next_answer = platform::MessageAnswer::Ok;
    EXPECT_EQ(decide_main_window_close(*app, *window, &*guard), shell::CloseDecision::KeepOpen);
    EXPECT_EQ(dialogs->messages.size(), 1U);
    EXPECT_FALSE(geometry_saved()) << "nothing is stopped or saved while the user decides";
    EXPECT_EQ(dvr->checkpoints, 0);
}

}
}
