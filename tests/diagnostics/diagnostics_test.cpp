/*
 * Checks the database health probe and the two commands built on it. The probe is run against a
 * missing file, a real database, a file of garbage and a locked database, and its sizes, open
 * result and error text are compared. The started-probe counter shows when a check was answered
 * without opening anything or shared a probe already running. The command test calls the handlers
 * before and after the DVR state is registered, in that order.
 */
#include "db/connection.h"
#include "diagnostics/commands.h"
#include "diagnostics/db_health.h"
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"

#include <gtest/gtest.h>

namespace kemra::diagnostics {
namespace {

using namespace std::chrono_literals;

Json report_json(const DbHealthReport& report)
{
    return Json(report);
}

TEST(DbHealth, MissingFolderOrDatabaseIsHealthy)
{
    DbHealthProbe probe;
    EXPECT_EQ(report_json(probe.check({})), (Json { { "db_size", 0 }, { "wal_size", 0 }, { "opens_ok", true }, { "error", nullptr } }));

    // A log without its database still counts as no database: its nine bytes are not reported in
    // wal_size.
    kemra::testing::TempDir dir;
    kemra::testing::write_text(dir / "kemra.db-wal", "stray log");
    EXPECT_EQ(report_json(probe.check(dir.path())), (Json { { "db_size", 0 }, { "wal_size", 0 }, { "opens_ok", true }, { "error", nullptr } }));
    // Both answers came without starting a probe.
    EXPECT_EQ(probe.probes_started(), 0u);
}

TEST(DbHealth, ProbesARealFileAndReportsWhatSqliteSays)
{
    DbHealthProbe probe;
    kemra::testing::TestDatabase database;
    // The pooled connection stays open until the end of the test. SQLite normally checkpoints and
    // deletes the write-ahead log when the last connection closes, which would bring wal_size back
    // to zero.
    auto writer = database.db->get_connection().release_value();
    ASSERT_TRUE(db::exec(writer.handle(), "INSERT INTO categories (category_id) VALUES ('c')"));
    auto healthy = probe.check(database.dir.path());
    EXPECT_TRUE(healthy.opens_ok);
    EXPECT_FALSE(healthy.error);
    EXPECT_EQ(healthy.db_size, std::filesystem::file_size(database.path));
    EXPECT_GT(healthy.wal_size, 0u);

    kemra::testing::TempDir dir;
    // Long enough to hold a full SQLite header but without its magic text, so opening fails on the
    // content and not on the length. The size is still reported beside the error.
    kemra::testing::write_text(dir / "kemra.db", std::string(4096, 'x'));
    auto garbage = probe.check(dir.path());
    EXPECT_FALSE(garbage.opens_ok);
    EXPECT_EQ(garbage.error, "file is not a database");
    EXPECT_EQ(garbage.db_size, 4096u);
}

TEST(DbHealth, HeldLockGivesTheBusyErrorAndASlowProbeTheTimeOutWithOneProbeAtATime)
{
    kemra::testing::TempDir dir;
    auto holder = db::Connection::open(dir / "kemra.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).release_value();
    // The table is created before the lock is taken, so the file already holds a valid database.
    // The open transaction then keeps the exclusive lock for the whole test, as nothing commits
    // it.
    ASSERT_TRUE(db::exec(holder.handle(), "CREATE TABLE t (x); PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)"));

    DbHealthProbe probe;
    auto locked = probe.check(dir.path());
    EXPECT_FALSE(locked.opens_ok);
    EXPECT_EQ(locked.error, "database is locked");

    // A caller that stops waiting gets the time-out text; the probe runs on, and
    // the next caller waits for that same probe instead of starting another.
    auto impatient = probe.check(dir.path(), 100ms);
    // The wait of 100 ms must be shorter than the probe's own wait for the lock, or the busy error
    // would arrive first.
    EXPECT_EQ(impatient.error, PROBE_TIMED_OUT);
    auto patient = probe.check(dir.path());
    EXPECT_EQ(patient.error, "database is locked");
    // The first check started one probe; the impatient and the patient caller shared the second.
    EXPECT_EQ(probe.probes_started(), 2u);
}

TEST(HealthCheck, TrueOnlyOnceTheDvrStateIsManaged)
{
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(platform::AppPaths::from_environment(), main_thread, 1);
    std::map<std::string, shell::Handler> handlers;
    for (auto& binding : commands())
        handlers[binding.name] = binding.handler;
    shell::Invocation invocation;
    invocation.command = "health_check";
    shell::CommandContext context(app, invocation);

    // Must run before manage() below, as the missing state is what this call tests.
    auto before = handlers.at("health_check")(context);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().message,
        "state not managed for field `state` on command `health_check`. The state must be managed before the command is used");

    kemra::testing::TestDatabase database;
    app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database.db }));
    EXPECT_EQ(handlers.at("health_check")(context).value(), Json(true));

    invocation.command = "db_health";
    shell::CommandContext health(app, invocation);
    auto report = handlers.at("db_health")(health);
    ASSERT_TRUE(report);
    EXPECT_EQ(report.value()["opens_ok"], true);
}

}
}
