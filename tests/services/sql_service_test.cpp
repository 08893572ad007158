/*
 * Drives the SQL commands the way the page does and checks the answers, the files on disk and the
 * error texts. The fixture registers the service on a harness with fresh folders; its helpers add
 * the default database name, dispatch a command and wait for the answer. A database has to be
 * loaded before statements run on it, and begin gives an id that later calls pass as transactionId
 * until commit or rollback. The last test leaves the dispatcher out and works on SqlConnection
 * directly, to watch when its page cache is given back.
 */
#include "core/json_text.h"
#include "services/service_harness.h"
#include "services/service_set.h"
#include "services/sql/sql_connection.h"
#include "services/sql/sql_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <future>
#include <thread>

namespace kemra::services {
namespace {

// Every test gets its own harness, and so its own data folder, which is why all of them can use
// the same database name.
class SqlServiceTest : public ::testing::Test {
protected:
    SqlServiceTest()
    {
        state = std::make_shared<sql::SqlState>(harness.app.paths().data);
        register_sql_service(harness.dispatcher, state);
    }

    // Returns the raw Result, for tests that expect a refusal; ok() is the variant for calls that
    // must succeed.
    Result<Json> sql(const std::string& operation, Json args)
    {
        // An args of {} arrives as a null Json: contains() is false on it, and the assignment
        // below turns it into an object.
        if (!args.contains("db"))
            args["db"] = DB;
        return harness.call("plugin:sql|" + operation, std::move(args));
    }
    Json ok(const std::string& operation, Json args)
    {
        // args is copied and not moved, because the failure message below still prints it.
        auto answer = sql(operation, args);
        EXPECT_TRUE(answer) << operation << " " << args.dump() << ": " << answer.error().message;
        // A failed call is reported but does not stop the test; the caller goes on with a null
        // Json, so a later comparison may fail as well.
        return answer ? answer.value() : Json {};
    }
    Json rows(const std::string& query, Json values = Json::array())
    {
        return ok("select", { { "query", query }, { "values", values } });
    }

    // A relative name is placed in the data folder: this one becomes kemra-test.db there.
    static constexpr const char* DB = "sqlite:kemra-test.db";
    testing::ServiceHarness harness;
    std::shared_ptr<sql::SqlState> state;
};

TEST_F(SqlServiceTest, LoadsInTheDataFolderInWalModeWithBusyTimeOut)
{
    // The answer to load is the name as it was passed in, not the resolved path.
    EXPECT_EQ(ok("load", {}), DB);
    EXPECT_TRUE(std::filesystem::exists(harness.app.paths().data / "kemra-test.db"));
    EXPECT_EQ(rows("PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"wal"}])"));
    EXPECT_EQ(rows("PRAGMA busy_timeout"), Json::parse(R"([{"timeout":5000}])"));
    // A second load is the same handle.
    EXPECT_EQ(ok("load", {}), DB);
}

TEST_F(SqlServiceTest, TheDatabaseItsLogAndTheDataFolderAreTheOwnersOnly)
{
    ok("load", {});
    // A write is needed before the modes are checked: in WAL mode the -wal and -shm files come
    // into being when the database is used.
    ok("execute", { { "query", "CREATE TABLE t (v)" } });
    auto& data = harness.app.paths().data;
    EXPECT_EQ(testing::mode_of(data), 0700u);
    for (const char* suffix : { "", "-wal", "-shm" })
        EXPECT_EQ(testing::mode_of(data / (std::string("kemra-test.db") + suffix)), 0600u) << suffix;
}

TEST_F(SqlServiceTest, RefusesFilesOutsideTheDataFolder)
{
    auto& data = harness.app.paths().data;
    // Nothing has been loaded yet, so the data folder may not exist, and the symlink below needs
    // its parent.
    std::filesystem::create_directories(data);
    kemra::testing::TempDir outside;
    std::filesystem::create_symlink(outside.path(), data / "escape");
    // The names leave the folder in different ways: a leading .., an absolute path, a .. that
    // climbs out after entering sub, and a symlink, where the name itself looks harmless. The last
    // has no file name at all.
    for (std::string db : { "sqlite:../kemra.db", "sqlite:/tmp/kemra.db", "sqlite:sub/../../x.db", "sqlite:escape/x.db",
             "sqlite:" }) {
        auto answer = sql("load", { { "db", db } });
        ASSERT_FALSE(answer) << db;
        EXPECT_TRUE(answer.error().message.starts_with("SQL load failed: ")) << answer.error().message;
    }
    // The refusal has to come before the file is opened, or SQLite would have left an x.db behind
    // the symlink.
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    // A .. is fine as long as the result stays inside: sub/../inside.db ends at inside.db, though
    // sub was never created. The answer keeps the unresolved spelling.
    EXPECT_EQ(ok("load", { { "db", "sqlite:sub/../inside.db" } }), "sqlite:sub/../inside.db");
    EXPECT_TRUE(std::filesystem::exists(data / "inside.db"));
}

// SQLite carries out VACUUM by attaching a temporary database of its own, so a rule that refused
// every attach alike would break the plain form as well. The test therefore pairs the refusals
// with a VACUUM that must work.
TEST_F(SqlServiceTest, RefusesStatementsThatAttachAFileButRunsPlainVacuum)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (v TEXT)" } });
    ok("execute", { { "query", "INSERT INTO t VALUES ('secret')" } });
    kemra::testing::TempDir outside;
    auto target = (outside.path() / "copy.db").string();
    auto inside = (harness.app.paths().data / "inside.db").string();

    struct Case {
        std::string query;
        Json values;
    };
    // The path is given both as a literal and as a bound value, since a bound path is not visible
    // in the statement's text. A target inside the data folder and :memory: are refused too, so
    // the rule does not depend on where the path leads.
    for (const auto& c : {
             Case { fmt::format("ATTACH DATABASE '{}' AS other", target), Json::array() },
             Case { "ATTACH DATABASE $1 AS other", Json::array({ target }) },
             Case { fmt::format("ATTACH '{}' AS other", inside), Json::array() },
             Case { "ATTACH ':memory:' AS other", Json::array() },
             Case { fmt::format("VACUUM INTO '{}'", target), Json::array() },
             Case { "VACUUM INTO $1", Json::array({ target }) },
         }) {
        auto answer = sql("execute", { { "query", c.query }, { "values", c.values } });
        ASSERT_FALSE(answer) << c.query;
        EXPECT_NE(answer.error().message.find(sql::ATTACH_REFUSED), std::string::npos)
            << c.query << ": " << answer.error().message;
    }
    // A transaction's connection is no way round it.
    auto tx = ok("begin", {});
    auto attached = sql("execute",
        { { "query", "ATTACH DATABASE $1 AS other" }, { "values", { target } }, { "transactionId", tx } });
    ASSERT_FALSE(attached);
    EXPECT_NE(attached.error().message.find(sql::ATTACH_REFUSED), std::string::npos) << attached.error().message;
    // The refused statement leaves the transaction open, so it is still there to roll back.
    ok("rollback", { { "transactionId", tx } });

    // An error alone would not show that nothing was written, so the disk is checked for both
    // targets.
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    EXPECT_FALSE(std::filesystem::exists(inside));
    // The page runs plain VACUUM after clearing caches.
    ok("execute", { { "query", "VACUUM" } });
    EXPECT_EQ(rows("SELECT v FROM t"), Json::parse(R"([{"v":"secret"}])"));
}

TEST_F(SqlServiceTest, BindsNumberedPlaceholdersByNameAndQuestionMarksByPosition)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (a, b, c)" } });
    // $2 stands before $1 in the text, and $1 is used twice.
    auto inserted = ok("execute",
        { { "query", "INSERT INTO t (b, a, c) VALUES ($2, $1, $1 || '!')" }, { "values", { "first", "second" } } });
    EXPECT_EQ(inserted, Json::parse(R"({"rowsAffected":1,"lastInsertId":1})"));
    // SQLite has no boolean type, so true is stored, and read back, as 1.
    ok("execute", { { "query", "INSERT INTO t (a, b, c) VALUES (?, ?, ?)" }, { "values", { 1, 2.5, true } } });
    // The number after the question mark picks the value: ?3 puts "z" in a, ?1 puts "x" in b and
    // ?2 puts "y" in c.
    ok("execute", { { "query", "INSERT INTO t (a, b, c) VALUES (?3, ?1, ?2)" }, { "values", { "x", "y", "z" } } });
    // Null is bound as SQL NULL, while an array or object is stored as its JSON text; reading it
    // back gives a string, not the structure.
    ok("execute",
        { { "query", "INSERT INTO t (a, b, c) VALUES ($1, $2, $3)" },
            { "values", Json::array({ nullptr, Json::array({ 1, 2 }), Json { { "k", "v" } } }) } });

    EXPECT_EQ(rows("SELECT a, b, c FROM t ORDER BY rowid"), Json::parse(R"([
        {"a":"first","b":"second","c":"first!"},
        {"a":1,"b":2.5,"c":1},
        {"a":"z","b":"x","c":"y"},
        {"a":null,"b":"[1,2]","c":"{\"k\":\"v\"}"}])"));
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t WHERE a IS NULL"), Json::parse(R"([{"n":1}])"));
    // The text never carries a value: a quote in a value stays a value.
    ok("execute", { { "query", "INSERT INTO t (a) VALUES ($1)" }, { "values", { "x'); DROP TABLE t; --" } } });
    // Four rows from above and this one make five; the count would fail if the value had run as
    // SQL and dropped the table.
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":5}])"));
}

TEST_F(SqlServiceTest, ReportsBindingMistakes)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (a)" } });
    struct Case {
        const char* query;
        Json values;
        const char* error_start;
    };
    // The number in the message is the one the query uses: $2 is the only parameter, yet parameter
    // 2 is what gets reported. A :name is refused even though a value is there, and an unknown
    // table fails at prepare, before binding.
    for (const auto& c : {
             Case { "INSERT INTO t VALUES ($2)", Json::array({ 1 }), "SQL bind failed: no value for parameter 2" },
             Case { "INSERT INTO t VALUES (:name)", Json::array({ 1 }), "SQL bind failed: unsupported parameter" },
             Case { "INSERT INTO t VALUES (?)", Json::array(), "SQL bind failed: no value for parameter 1" },
             Case { "INSERT INTO nowhere VALUES (1)", Json::array(), "SQL prepare failed: no such table: nowhere" },
         }) {
        auto answer = sql("execute", { { "query", c.query }, { "values", c.values } });
        ASSERT_FALSE(answer) << c.query;
        EXPECT_TRUE(answer.error().message.starts_with(c.error_start)) << answer.error().message;
    }
    // A statement does not load a database by itself; without an earlier load the call fails and
    // names the handle.
    auto unloaded = sql("select", { { "db", "sqlite:never.db" }, { "query", "SELECT 1" } });
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error().message, "SQL failed: database `sqlite:never.db` is not loaded");
    // A select has one set of rows to answer with, so a text with two statements is an error.
    auto two = sql("select", { { "query", "SELECT 1; SELECT 2" } });
    ASSERT_FALSE(two);
}

TEST_F(SqlServiceTest, RunsOneHandlesStatementsInIssueOrder)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE log (n INTEGER)" } });
    std::vector<std::shared_ptr<testing::ServiceHarness::Pending>> pending;
    // The inserts are sent without waiting for answers, so many are pending at once and only the
    // service can keep them in order.
    for (int i = 0; i < 200; ++i) {
        pending.push_back(harness.send("plugin:sql|execute",
            { { "db", DB }, { "query", "INSERT INTO log (n) VALUES ($1)" }, { "values", { i } } }));
    }
    auto counted = harness.send(
        "plugin:sql|select", { { "db", DB }, { "query", "SELECT count(*) AS n FROM log" }, { "values", Json::array() } });
    for (int i = 0; i < 200; ++i) {
        auto answer = harness.wait(pending[static_cast<std::size_t>(i)]);
        // Another insert running between this one and the reading of its rowid would make
        // lastInsertId too high.
        ASSERT_TRUE(answer);
        // The rowid read right after an insert is that insert's.
        EXPECT_EQ(answer.value()["lastInsertId"], i + 1);
    }
    // Issued after all inserts, so it sees all of them.
    EXPECT_EQ(harness.wait(counted).value(), Json::parse(R"([{"n":200}])"));
    // Compares the values joined in rowid order with the same values joined in numeric order. Had
    // 2 been inserted before 1, the left side would start 0,2,1 and the right side 0,1,2, giving 0
    // instead of 1.
    auto order = rows("SELECT group_concat(n) = (SELECT group_concat(n) FROM (SELECT n FROM log ORDER BY n)) AS same "
                      "FROM (SELECT n FROM log ORDER BY rowid)");
    EXPECT_EQ(order, Json::parse(R"([{"same":1}])"));
}

TEST_F(SqlServiceTest, ATransactionIsPinnedToItsConnectionAndRollsBack)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)" } });
    ok("execute", { { "query", "INSERT INTO t VALUES (1, 'kept')" } });

    auto tx = ok("begin", {});
    // The id is an unsigned number, which the get<std::uint64_t>() at the end relies on.
    ASSERT_TRUE(tx.is_number_unsigned());
    ok("execute", { { "query", "INSERT INTO t VALUES (2, 'inside')" }, { "transactionId", tx } });
    // The plain handle does not see the open transaction's write.
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":1}])"));
    EXPECT_EQ(ok("select", { { "query", "SELECT count(*) AS n FROM t" }, { "transactionId", tx } }),
        Json::parse(R"([{"n":2}])"));
    // A failing statement leaves the transaction open; the data layer rolls back.
    auto failed = sql("execute", { { "query", "INSERT INTO t VALUES (1, 'duplicate')" }, { "transactionId", tx } });
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(ok("rollback", { { "transactionId", tx } }), Json {});
    EXPECT_EQ(rows("SELECT v FROM t ORDER BY id"), Json::parse(R"([{"v":"kept"}])"));

    // The id ends with the rollback. A late statement must fail rather than run on the plain
    // handle, where it would be committed at once.
    auto after = sql("execute", { { "query", "INSERT INTO t VALUES (3, 'late')" }, { "transactionId", tx } });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, fmt::format("SQL failed: transaction {} is not open", tx.get<std::uint64_t>()));
}

TEST_F(SqlServiceTest, CommitMakesTheWritesVisibleAndCloseRollsBackWhatIsOpen)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (v TEXT)" } });
    auto committed = ok("begin", {});
    ok("execute", { { "query", "INSERT INTO t VALUES ('one')" }, { "transactionId", committed } });
    ok("execute", { { "query", "INSERT INTO t VALUES ('two')" }, { "transactionId", committed } });
    ok("commit", { { "transactionId", committed } });
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":2}])"));

    // Left open on purpose: close has to end it, and 'lost' must be missing after the next load.
    auto open = ok("begin", {});
    ok("execute", { { "query", "INSERT INTO t VALUES ('lost')" }, { "transactionId", open } });
    ok("close", {});
    ok("load", {});
    EXPECT_EQ(rows("SELECT group_concat(v) AS v FROM t"), Json::parse(R"([{"v":"one,two"}])"));
    // The write lock went with the rolled-back transaction.
    ok("execute", { { "query", "INSERT INTO t VALUES ('three')" } });
}

TEST_F(SqlServiceTest, TwoHandlesOnOneFileSeeEachOthersWrites)
{
    ok("load", {});
    // The ./ makes this a different handle name for the same file, so the two are loaded side by
    // side.
    ok("load", { { "db", "sqlite:./kemra-test.db" } });
    ok("execute", { { "query", "CREATE TABLE t (v)" } });
    ok("execute", { { "db", "sqlite:./kemra-test.db" }, { "query", "INSERT INTO t VALUES (1)" } });
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":1}])"));

    // One handle's transaction holds the write lock; the other's write waits
    // for it (busy time-out) and goes through once it commits.
    auto tx = ok("begin", {});
    ok("execute", { { "query", "INSERT INTO t VALUES (2)" }, { "transactionId", tx } });
    // Sent without waiting: call() would block here for an answer that cannot come while the
    // transaction, whose commit is the next step, holds the lock. The 5000 ms busy time-out leaves
    // ample time for that commit.
    auto waiting = harness.send(
        "plugin:sql|execute", { { "db", "sqlite:./kemra-test.db" }, { "query", "INSERT INTO t VALUES (3)" } });
    ok("commit", { { "transactionId", tx } });
    auto answer = harness.wait(waiting);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":3}])"));
}

TEST_F(SqlServiceTest, AStatementSentAgainSeesTheSchemaAsItIsNowAndHoldsNoLock)
{
    ok("load", {});
    ok("execute", { { "query", "CREATE TABLE t (a)" } });
    // Both texts are sent again unchanged further down, so a statement kept from the first time
    // would be used again if the connection keeps them.
    const char* insert = "INSERT INTO t VALUES ($1)";
    ok("execute", { { "query", insert }, { "values", { 1 } } });
    const char* all = "SELECT * FROM t";
    EXPECT_EQ(rows(all), Json::parse(R"([{"a":1}])"));
    // Changed by another handle's connection, behind this one's back.
    ok("load", { { "db", "sqlite:./kemra-test.db" } });
    ok("execute", { { "db", "sqlite:./kemra-test.db" }, { "query", "ALTER TABLE t ADD COLUMN b DEFAULT 'new'" } });
    // SELECT * is expanded into columns when a statement is prepared, so one prepared before the
    // ALTER has to be prepared afresh to show b. The old row answers with the column's default.
    EXPECT_EQ(rows(all), Json::parse(R"([{"a":1,"b":"new"}])"));
    ok("execute", { { "db", "sqlite:./kemra-test.db" }, { "query", "DROP TABLE t" } });
    auto gone = sql("select", { { "query", all } });
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().message.find("no such table: t"), std::string::npos) << gone.error().message;
    // The same name now stands for a new table, and the insert text from before must reach that
    // one.
    ok("execute", { { "query", "CREATE TABLE t (a)" } });
    ok("execute", { { "query", insert }, { "values", { 2 } } });
    EXPECT_EQ(rows(all), Json::parse(R"([{"a":2}])"));

    // Statements done with, kept or not, leave no reader behind: the other
    // handle can write and checkpoint the whole log away.
    auto tx = ok("begin", { { "db", "sqlite:./kemra-test.db" } });
    ok("execute", { { "db", "sqlite:./kemra-test.db" }, { "query", insert }, { "values", { 3 } }, { "transactionId", tx } });
    ok("commit", { { "db", "sqlite:./kemra-test.db" }, { "transactionId", tx } });
    EXPECT_EQ(ok("select", { { "db", "sqlite:./kemra-test.db" }, { "query", "PRAGMA wal_checkpoint(TRUNCATE)" } }),
        Json::parse(R"([{"busy":0,"checkpointed":0,"log":0}])"));
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":2}])"));
}

TEST_F(SqlServiceTest, AnswersBlobsRealsAndLargeIntegers)
{
    ok("load", {});
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it has to
    // travel as an integer. An empty text stays "" and is not confused with NULL.
    EXPECT_EQ(rows("SELECT x'00ff10' AS b, 0.5 AS r, 9007199254740993 AS big, NULL AS n, '' AS e"),
        Json::parse(R"([{"b":[0,255,16],"r":0.5,"big":9007199254740993,"n":null,"e":""}])"));
    // Comments and blank statements are no statements.
    EXPECT_EQ(ok("execute", { { "query", "  -- nothing\n" } }), Json::parse(R"({"rowsAffected":0,"lastInsertId":0})"));
}

// The page cache a burst of statements filled is handed back once the
// connection has been quiet for a while; a shorter pause and statements queued
// behind each other keep it.
TEST(SqlConnectionTest, ReleasesAFullPageCacheAfterAQuietSpellOnly)
{
    kemra::testing::TempDir folder;
    // The second argument is the quiet spell after which the cache is released, 50 ms here to keep
    // the test short.
    sql::SqlConnection connection(folder.path() / "cache.db", std::chrono::milliseconds(50));
    auto run_on = [](sql::SqlConnection& connection, std::function<Result<Json>(sql::SqliteDatabase&)> work) {
        // The promise is shared with the callback because it must outlive this function, which
        // returns before the work has run; a promise itself cannot be copied.
        auto done = std::make_shared<std::promise<Result<Json>>>();
        auto answered = done->get_future();
        connection.run(std::move(work), [done](Result<Json> result) { done->set_value(std::move(result)); });
        return answered;
    };
    auto run = [&](std::function<Result<Json>(sql::SqliteDatabase&)> work) { return run_on(connection, std::move(work)); };
    auto statement = [](std::string text) {
        // text is captured by value, as the work runs later, when the caller's string may be gone.
        return [text](sql::SqliteDatabase& db) -> Result<Json> {
            KEMRA_TRY(db.execute(text, Json::array()));
            return Json {};
        };
    };
    auto cache_used = [](sql::SqliteDatabase& db) -> Result<Json> {
        int used = 0;
        int highwater = 0;
        // The figure belongs to one connection, so it has to be read by a job on that same
        // connection.
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
        return used;
    };
    constexpr int MIB = 1024 * 1024;
    // About 12 MiB of rows, then a read of all of them.
    const std::string fill = "PRAGMA cache_size = -64000; CREATE TABLE t (v BLOB);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                             "INSERT INTO t SELECT randomblob(4000) FROM n";
    const std::string scan = "SELECT count(*) FROM t WHERE length(v) > 0";
    ASSERT_TRUE(run(statement(fill)).get());
    ASSERT_TRUE(run(statement(scan)).get());
    // A pause shorter than the quiet spell keeps it: the next search finds its pages.
    {
        // A second connection to the same file, with a cache of its own; cache_size holds per
        // connection and is set again for that reason. The pause of 200 ms is four times the other
        // connection's quiet spell but far below an hour.
        sql::SqlConnection patient(folder.path() / "cache.db", std::chrono::hours(1));
        ASSERT_TRUE(run_on(patient, statement("PRAGMA cache_size = -64000; " + scan)).get());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto kept = run_on(patient, cache_used).get();
        ASSERT_TRUE(kept);
        EXPECT_GT(kept.value().get<int>(), 10 * MIB);
    }
    // Handed back after a quiet spell.
    int used = run(cache_used).get().value().get<int>();
    // Reading the figure is itself a job on the connection, so each try first pauses for 100 ms,
    // twice the quiet spell. The loop gives up after about ten seconds, and the check below then
    // fails.
    for (int tries = 0; tries < 100 && used >= 8 * MIB; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        used = run(cache_used).get().value().get<int>();
    }
    EXPECT_LT(used, 8 * MIB);

    // The next burst is queued behind a job that waits, so each statement finds another behind it.
    std::promise<void> go;
    // Shared because the job that captures it has to be copyable, which a plain future is not.
    auto started = go.get_future().share();
    auto blocker = run([started](sql::SqliteDatabase&) -> Result<Json> {
        started.wait();
        return Json {};
    });
    auto scanned = run(statement(scan));
    auto busy = run(cache_used);
    // Only now may the blocker finish. Waiting for any of the three answers before this would
    // hang, and releasing it earlier could leave the queue empty between the scan and the reading.
    go.set_value();
    ASSERT_TRUE(blocker.get());
    ASSERT_TRUE(scanned.get());
    auto kept = busy.get();
    ASSERT_TRUE(kept);
    EXPECT_GT(kept.value().get<int>(), 10 * MIB);
    // The rows are all there after the release.
    auto counted = run([](sql::SqliteDatabase& db) { return db.select("SELECT count(*) AS n FROM t", Json::array()); });
    auto answer = counted.get();
    ASSERT_TRUE(answer);
    // select answers with JSON text written ahead. The harness unpacks that for the other tests;
    // here it has to be done by hand.
    auto text = json_text_of(answer.value());
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text), Json::parse(R"([{"n":3000}])"));
}

}
}
