/*
 * Checks what starting the recorder leaves in the application handle: an opened kemra.db under the
 * data folder that serves connections, or no state at all when that folder cannot be created. Both
 * tests point paths.data into a temporary directory, run the same dvr_init_task and then ask the
 * handle for the state and a connection.
 */
#include "db/get_connection.h"
#include "dvr/dvr_state.h"
#include "dvr/start.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace kemra::dvr {
namespace {

TEST(DvrStart, StartUpManagesTheStateWhoseDatabaseServesConnections)
{
    testing::FakeMainThread main_thread;
    testing::TempDir dir;
    auto paths = platform::AppPaths::from_environment();
    paths.data = dir / "data" / "com.kemra.app"; // not there yet: the open creates it
    shell::AppHandle app(paths, main_thread, 1);

    auto before = db::get_connection(app);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().message, "Failed to get database connection: the library database is not open yet");

    dvr_init_task(app);
    auto state = app.state<DvrState>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->db->path(), paths.data / "kemra.db");
    EXPECT_EQ(state->db->pool().counts().open, 32u);
    EXPECT_TRUE(db::get_connection(app));
}

TEST(DvrStart, FailedOpenManagesNothing)
{
    testing::FakeMainThread main_thread;
    testing::TempDir dir;
    // A regular file in the middle of the path makes it impossible to create the folder below it,
    // so the open fails.
    testing::write_text(dir / "occupied", "a file where the data folder should be");
    auto paths = platform::AppPaths::from_environment();
    paths.data = dir / "occupied" / "com.kemra.app";
    shell::AppHandle app(paths, main_thread, 1);

    dvr_init_task(app);
    EXPECT_FALSE(app.state<DvrState>());
    EXPECT_FALSE(db::get_connection(app));
}

}
}
