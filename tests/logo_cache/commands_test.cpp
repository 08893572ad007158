/*
 * Calls the logo cache commands through their registered handlers, as the shell would, and checks
 * the JSON they return and the wording of their errors. The fixture indexes the handlers by name,
 * and its call helper wraps arguments in an invocation and a context. The cache state must be
 * handed to app.manage before a command can use it, so the first test begins with the error given
 * when that has not happened.
 */
#include "logo_cache/commands.h"
#include "logo_cache_test_support.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"

#include <map>

namespace kemra::logo_cache {
namespace {

class LogoCommands : public LogoCacheFixture {
protected:
    kemra::testing::FakeMainThread main_thread;
    // Declared after main_thread, which it is given on construction.
    shell::AppHandle app { platform::AppPaths::from_environment(), main_thread, 1 };
    std::map<std::string, shell::Handler> handlers;

    LogoCommands()
    {
        for (auto& binding : commands())
            handlers[binding.name] = binding.handler;
    }

    Result<Json> call(const std::string& command, Json args)
    {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        shell::CommandContext context(app, invocation);
        // An unknown command name makes at() throw, which fails the test instead of adding an
        // empty handler.
        return handlers.at(command)(context);
    }
};

TEST_F(LogoCommands, AnswerWithTheirPhrasesInFrontOfTheOutermostMessage)
{
    EXPECT_EQ(call("get_cached_logo_path", { { "url", "x" } }).error().message,
        "state not managed for field `state` on command `get_cached_logo_path`. The state must be managed before the command is used");
    app.manage(state);

    EXPECT_EQ(call("get_cached_logo_path", { { "url", "   " } }).error().message, "Failed to cache logo: Empty URL provided");
    // The three bytes "abc" are "YWJj" in base64, and the .svg ending selects the media type.
    serve("/logo.svg", "abc");
    EXPECT_EQ(call("get_cached_logo_path", { { "url", server.url("/logo.svg") } }).value(), "data:image/svg+xml;base64,YWJj");
    EXPECT_EQ(call("get_cached_logo_path", { { "url", server.url("/missing.png") } }).error().message,
        "Failed to cache logo: Failed to download logo from network");

    // The failed download of missing.png adds nothing to the totals: one file of three bytes
    // remains. The other three values are the arguments handed back.
    EXPECT_EQ(call("get_logo_cache_stats", { { "enabled", true }, { "maxBytes", 1000 }, { "ttlDays", 7 } }).value(),
        (Json { { "total_files", 1 }, { "total_bytes", 3 }, { "enabled", true }, { "max_bytes", 1000 }, { "ttl_days", 7 } }));
    // A negative byte limit is refused as an argument.
    EXPECT_FALSE(call("get_logo_cache_stats", { { "enabled", true }, { "maxBytes", -1 }, { "ttlDays", 7 } }));
    EXPECT_EQ(call("prune_logo_cache", { { "maxBytes", 0 }, { "ttlDays", 0 } }).value(), Json(nullptr));
    EXPECT_EQ(call("clear_logo_cache", Json::object()).value(), Json(nullptr));
    EXPECT_EQ(call("get_logo_cache_stats", { { "enabled", false }, { "maxBytes", 0 }, { "ttlDays", 0 } }).value()["total_files"], 0);
}

TEST_F(LogoCommands, AFolderThatCannotBeMadeFailsWithItsPhrase)
{
    kemra::testing::write_text(dir / "file", "not a folder");
    // The parent of the cache folder is a regular file, so creating the folder fails for every
    // user, privileged or not.
    auto blocked = logo_cache_state_new(dir / "file" / "logo_cache");
    app.manage(blocked);
    EXPECT_EQ(call("get_logo_cache_stats", { { "enabled", true }, { "maxBytes", 0 }, { "ttlDays", 0 } }).error().message,
        "Failed to get logo cache stats: Failed to create logo cache directory");
    // The folder error is the one reported, not a failed download.
    EXPECT_EQ(call("get_cached_logo_path", { { "url", "http://127.0.0.1:9/a.png" } }).error().message,
        "Failed to cache logo: Failed to create logo cache directory");
}

}
}
