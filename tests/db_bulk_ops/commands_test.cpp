/*
 * Drives the bulk commands through their registered handlers, so argument decoding, the writers
 * and the wording of errors are tested together. The fixture collects the handlers by name, and
 * each test passes JSON to one of them and checks the JSON or message that comes back. The
 * database becomes visible to the handlers only after manage_database, so a test that expects a
 * writer to run must call that first. The same test database is then queried directly to confirm
 * what was stored.
 */
#include "db_bulk_ops/commands.h"
#include "db_support/test_database.h"
#include "dvr/dvr_state.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/handler_call.h"

#include <gtest/gtest.h>

namespace kemra::db_bulk_ops {
namespace {

class BulkCommands : public ::testing::Test {
protected:
    BulkCommands()
        : app(platform::AppPaths::from_environment(), main_thread, 1)
    {
        // Keying by command name lets a test look a handler up as a caller would. Two bindings
        // with the same name would collapse into one entry, which the size check in the first test
        // would notice.
        for (auto& binding : commands())
            handlers[binding.name] = binding.handler;
    }

    // Kept out of the constructor so that a test can also run the handlers while no state is
    // managed.
    void manage_database() { app.manage(std::make_shared<dvr::DvrState>(dvr::DvrState { database.db })); }

    Result<Json> call(const std::string& command, Json args)
    {
        return kemra::testing::call_handler(app, handlers.at(command), command, std::move(args));
    }

    // Declared before app because members are built in declaration order and the app's constructor
    // is given this object.
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    kemra::testing::TestDatabase database;
    std::map<std::string, shell::Handler> handlers;
};

TEST_F(BulkCommands, EveryCommandNeedsTheDvrStateBeforeItReadsArguments)
{
    EXPECT_EQ(handlers.size(), 10u);
    // The same malformed channels value goes to each handler. If arguments were decoded before the
    // state lookup, bulk_upsert_channels would answer with a decoding error instead of the state
    // message.
    for (const auto& [name, handler] : handlers) {
        auto answer = call(name, Json { { "channels", "not a list" } });
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().message,
            fmt::format("state not managed for field `state` on command `{}`. The state must be managed before the command is used", name));
    }
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM channels"), 0);
}

TEST_F(BulkCommands, ArgumentErrorsNameTheKeyTheCommandAndTheDecoderText)
{
    manage_database();
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    // Decoding errors name the key and the command. The bulk_insert case decodes well and is
    // refused later for the space in its table name, so it carries the phrase "Bulk insert failed"
    // instead.
    const Case cases[] = {
        { "bulk_upsert_channels", Json::object(), "command bulk_upsert_channels missing required key channels" },
        { "bulk_upsert_channels", { { "channels", { { { "stream_id", "a" }, { "source_id", "s" } } } } },
            "invalid args `channels` for command `bulk_upsert_channels`: missing field `name`" },
        // sourceId is read first, so its absence is reported whatever programs holds.
        { "bulk_replace_programs", { { "programs", 5 } }, "command bulk_replace_programs missing required key sourceId" },
        { "bulk_replace_programs", { { "sourceId", "s" }, { "programs", 5 } },
            "invalid args `programs` for command `bulk_replace_programs`: invalid type: integer `5`, expected a sequence" },
        { "bulk_delete_channels", { { "streamIds", { 1 } } },
            "invalid args `streamIds` for command `bulk_delete_channels`: invalid type: integer `1`, expected a string" },
        { "update_source_meta", { { "meta", { { "source_id", "s" }, { "channel_count", 3000000000LL } } } },
            "invalid args `meta` for command `update_source_meta`: invalid value: integer `3000000000`, expected i32" },
        { "bulk_insert",
            { { "request", { { "table", "my table" }, { "primaryKey", "k" }, { "columns", { "k" } }, { "rows", { { "a" } } }, { "operation", "insert" } } } },
            "Bulk insert failed: Invalid SQL identifier: my table" },
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        ASSERT_FALSE(answer) << c.command;
        EXPECT_EQ(answer.error().message, c.error);
    }
}

TEST_F(BulkCommands, AnswersAreTheWritersResults)
{
    manage_database();
    // An empty list is a success with zero counts, not an argument error.
    auto empty = call("bulk_upsert_channels", { { "channels", Json::array() } });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value()["inserted"], 0);
    EXPECT_TRUE(empty.value().contains("duration_ms"));

    Json channels = Json::array();
    for (const char* id : { "a", "b", "c" })
        channels.push_back({ { "stream_id", id }, { "source_id", "s" }, { "name", id }, { "enabled", true } });
    auto upserted = call("bulk_upsert_channels", { { "channels", channels } }).release_value();
    EXPECT_EQ(upserted["inserted"], 3);
    EXPECT_EQ(upserted["updated"], 0);
    EXPECT_EQ(upserted["deleted"], 0);

    // Only rows that existed are counted: a and b are removed and zz matches nothing, so the
    // answer is 2, not 3.
    auto deleted = call("bulk_delete_channels", { { "streamIds", { "a", "b", "zz" } } }).release_value();
    EXPECT_EQ(deleted, Json(2));
    // A successful meta update has no counts to report and answers with JSON null.
    EXPECT_EQ(call("update_source_meta", { { "meta", { { "source_id", "s" }, { "channel_count", 1 } } } }).value(), Json(nullptr));
    EXPECT_EQ(database.count("SELECT channel_count FROM sourcesMeta WHERE source_id = 's'"), 1);

    auto programs = call("bulk_replace_programs",
        { { "sourceId", "s" },
            { "programs", { { { "id", "p" }, { "stream_id", "c" }, { "title", "T" }, { "start", "2024-05-01T18:00:00Z" },
                              { "end", "2999-01-01T00:00:00Z" }, { "source_id", "s" } } } } });
    ASSERT_TRUE(programs);
    EXPECT_EQ(programs.value()["inserted"], 1);
}

TEST_F(BulkCommands, WriterFailuresCarryTheCommandsPhrase)
{
    manage_database();
    // The arguments below decode correctly, so the missing table makes the SQL fail inside the
    // writer, and SQLite's own text follows the command's phrase.
    database.exec("DROP TABLE vodSeries");
    auto answer = call("bulk_upsert_series", { { "series", { { { "series_id", "x" }, { "source_id", "s" }, { "name", "n" } } } } });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Bulk upsert series failed: no such table: vodSeries");
}

}
}
