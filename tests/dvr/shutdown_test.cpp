/*
 * Checks that closing the database stays bounded and quiet: the WAL checkpoint gives up on a lock
 * held elsewhere, does nothing without a DvrState and only warns when no connection is free.
 * LockHolder supplies the lock from a real second process, so the sqlite3 tool must be on the
 * PATH.
 */
#include "dvr/shutdown.h"

#include "db/connection.h"
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kemra::dvr {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The sqlite3 command-line tool holding the write lock of a database until
// it is told to let go.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& database)
    {
        int in[2], out[2];
        // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold
        // its own input open. The copies made by adddup2 do not inherit the flag and stay open.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> argv { "sqlite3", "-batch", database.string() };
        // These pointers lead into argv, which must stay alive and unchanged until the spawn is
        // done.
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        EXPECT_EQ(::posix_spawnp(&m_pid, "sqlite3", &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        // The answer to the SELECT arrives only once the lock is held.
        say("BEGIN EXCLUSIVE; INSERT INTO categories (category_id) VALUES ('held'); SELECT 'locked';\n");
        // Reads byte by byte until the word is complete. With the parent's copy of the write end
        // closed, a tool that exits early makes read return 0 and the loop ends instead of
        // hanging.
        std::string seen;
        char c = 0;
        while (seen.find("locked") == std::string::npos && ::read(m_stdout, &c, 1) == 1)
            seen.push_back(c);
    }
    ~LockHolder()
    {
        // The tool has to be told to quit before waitpid, which would otherwise block on it.
        say("COMMIT;\n.quit\n");
        ::close(m_stdin);
        ::close(m_stdout);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

private:
    // The negation uses the result, because GCC still warns about an ignored one when it is only
    // cast to void.
    void say(const std::string& text) { (void)!::write(m_stdin, text.data(), text.size()); }

    pid_t m_pid { -1 };
    int m_stdin { -1 };
    int m_stdout { -1 };
};

TEST(CloseCheckpoint, GivesUpAtItsBoundWhileAnotherProcessHoldsTheLock)
{
    // Every pooled connection would wait ten minutes for a lock.
    testing::TestDatabase database({ .busy_timeout = 10min });
    database.exec("INSERT INTO categories (category_id) VALUES ('a')");
    // Declared after the database and so destroyed before it, which ends the lock first.
    LockHolder holder(database.path);

    kemra::testing::CapturedLog log({ "kemra::dvr" });
    (void)database.db->wal_checkpoint(100ms);

    // It came back while the lock is still held, so it did not wait it out.
    auto probe = database.raw_connection();
    // With no wait, the held lock shows as an immediate failure.
    sqlite3_busy_timeout(probe.handle(), 0);
    EXPECT_FALSE(db::exec(probe.handle(), "BEGIN IMMEDIATE"));
    EXPECT_THAT(log.text(), HasSubstr("WAL"));

    // The connection went back to the pool with its own long wait.
    auto pooled = database.db->get_connection().release_value();
    EXPECT_TRUE(db::exec(pooled.handle(), "SELECT 1"));
}

TEST(CloseCheckpoint, NothingHappensBeforeTheDvrStateExists)
{
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.data = folder / "data";
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    // No DvrState was given to app, and the three calls must accept that without creating a
    // database file.
    checkpoint_db_on_close(app);
    dvr_system_stop(app);
    EXPECT_FALSE(recording_in_progress(app));
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(std::filesystem::exists(paths.data_file("kemra.db")));
}

TEST(CloseCheckpoint, ACheckpointThatCannotRunIsOneWarning)
{
    testing::TestDatabase database({ .connections = 2 });
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.data = folder / "data";
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);
    auto state = std::make_shared<DvrState>();
    state->db = database.db;
    app.manage(state);

    // Every connection is taken: there is none for the checkpoint.
    std::vector<db::PooledConnection> taken;
    // Matches the pool size of 2 above; with one fewer taken, the checkpoint would find a free
    // connection.
    for (int i = 0; i < 2; ++i)
        taken.push_back(database.db->get_connection().release_value());
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    checkpoint_db_on_close(app, 50ms);
    EXPECT_THAT(log.text(), HasSubstr("[DB] WAL checkpoint on close failed: Failed to get database connection"));
}

}
}
