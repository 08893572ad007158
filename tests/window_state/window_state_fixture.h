/*
 * Builds the app that the window state tests share and keeps a pointer to the tracker the app
 * manages, so a test can change the fake window and inspect the result directly.
 */
#pragma once

#include "platform/paths.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "window_state/window_state_memory.h"

#include <memory>
#include <optional>

namespace kemra::window_state {

// An app with its data folder in a temporary directory, the window state
// managed as setup does, and a fake main window.
class WindowStateFixture {
protected:
    // The order matters: the paths are filled in before the app receives them, and the tracker can
    // be fetched only after manage_window_state has registered it.
    WindowStateFixture()
    {
        paths.data = folder / "data";
        paths.config = folder / "config" / "com.kemra.app";
        app.emplace(paths, main_thread, 1);
        app->add_window(window);
        manage_window_state(*app);
        tracker = app->state<WindowStateTracker>();
    }

    std::filesystem::path state_file() const { return paths.data_file(platform::WINDOW_STATE_FILE); }
    std::filesystem::path settings_file() const { return paths.data_file(".settings.dat"); }

    // Members are destroyed in reverse order, so the folder and the main thread outlive the app
    // and tracker declared below.
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    kemra::testing::FakeMainThread main_thread;
    std::shared_ptr<kemra::testing::FakeWindow> window { std::make_shared<kemra::testing::FakeWindow>() };
    std::optional<shell::AppHandle> app;
    std::shared_ptr<WindowStateTracker> tracker;
};

}
