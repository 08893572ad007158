// Another program opening the library while Kemra runs (a second window on the
// same profile, a backup tool, a sqlite3 query) must find Kemra's locks in
// place: without them it takes itself for the last user of the file and
// checkpoints and removes the write-ahead log under Kemra's connections.
#include "dvr/database.h"
#include "platform/run_child.h"
#include "services/service_harness.h"
#include "services/service_set.h"
#include "services/sql/sql_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace kemra::services {
namespace {

// The lock lines of /proc/locks that this process holds on the file.
int locks_held_on(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    int held = 0;
    auto pid = std::to_string(::getpid());
    auto inode = ":" + std::to_string(info.st_ino);
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words { std::istream_iterator<std::string>(fields), {} };
        // "1: POSIX ADVISORY READ <pid> <major>:<minor>:<inode> <start> <end>"
        if (words.size() >= 6 && words[4] == pid && words[5].ends_with(inode))
            ++held;
    }
    return held;
}

std::vector<std::string> sqlite3_command(const std::filesystem::path& file, const std::string& sql)
{
    return { "sqlite3", "-batch", "-cmd", ".timeout 10000", file.string(), sql };
}

TEST(LibraryLocks, OutsideReadersAndWritersLeaveTheRunningLibraryWhole)
{
    testing::ServiceHarness harness;
    auto state = std::make_shared<sql::SqlState>(harness.app.paths().data);
    register_sql_service(harness.dispatcher, state);
    auto file = harness.app.paths().data / "kemra.db";
    auto sql = [&](const std::string& operation, Json args) {
        if (!args.contains("db"))
            args["db"] = "sqlite:kemra.db";
        auto answer = harness.call("plugin:sql|" + operation, std::move(args));
        EXPECT_TRUE(answer) << operation << ": " << answer.error().message;
        return answer ? answer.value() : Json {};
    };

    // Every connection this process makes later prepares the file again while
    // the earlier ones hold it: the page's, a second page handle, the pool.
    sql("load", {});
    sql("execute", { { "query", "CREATE TABLE page_rows (v INTEGER)" } });
    sql("load", { { "db", "sqlite:./kemra.db" } });
    auto database = dvr::DvrDatabase::open_at(file, dvr::DvrDatabase::standard_pool_settings(file));
    ASSERT_TRUE(database) << database.error().message;
    ASSERT_GT(locks_held_on(file), 0) << "no lock of this process on the library";
    ASSERT_EQ(testing::run_child(sqlite3_command(file, "CREATE TABLE outside_rows (v INTEGER)"),
                  testing::environment_with({})),
        0);

    constexpr int WRITES = 300;
    std::thread writer([&] {
        for (int i = 0; i < WRITES; ++i) {
            if (i % 2 == 0) {
                sql("execute", { { "query", "INSERT INTO page_rows VALUES ($1)" }, { "values", { i } } });
                continue;
            }
            auto connection = database.value()->get_connection();
            ASSERT_TRUE(connection) << connection.error().message;
            ASSERT_EQ(sqlite3_exec(connection.value().handle(), fmt::format("INSERT INTO page_rows VALUES ({})", i).c_str(),
                          nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
    });
    constexpr int OUTSIDE_RUNS = 200;
    for (int run = 0; run < OUTSIDE_RUNS; ++run) {
        auto statement = run % 2 == 0 ? std::string("SELECT count(*) FROM page_rows")
                                      : fmt::format("BEGIN IMMEDIATE; INSERT INTO outside_rows VALUES ({}); COMMIT;", run);
        ASSERT_EQ(testing::run_child(sqlite3_command(file, statement), testing::environment_with({})), 0) << run;
    }
    writer.join();

    EXPECT_GT(locks_held_on(file), 0) << "the library's locks were lost while it ran";
    EXPECT_TRUE(std::filesystem::exists(file.string() + "-wal"));
    EXPECT_EQ(sql("select", { { "query", "PRAGMA integrity_check" } }), Json::parse(R"([{"integrity_check":"ok"}])"));
    EXPECT_EQ(sql("select", { { "query", "SELECT count(*) AS n FROM page_rows" } }),
        Json::array({ { { "n", WRITES } } }));
    EXPECT_EQ(sql("select", { { "query", "SELECT count(*) AS n FROM outside_rows" } }),
        Json::array({ { { "n", OUTSIDE_RUNS / 2 } } }));
}

}
}
