/*
 * Checks the commands that start and end an external player by running a real shell script as the
 * player. The script writes its arguments to a file named after its process id, and the fixture
 * reads these files back to learn what a process received. Commands are called by name through
 * their handlers. `ExternalPlayerState::reused` is the state they share: a reuse start records its
 * process there, and the kill command ends and clears it. Players started without reuse are not
 * recorded, so tests find them by their first argument and kill them themselves.
 */
#include "external_player/commands.h"
#include "external_player/external_player_state.h"
#include "external_player/launch_player.h"
#include "platform/child_process.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace kemra::external_player {
namespace {

using namespace std::chrono_literals;

// A player that writes its arguments, one per line, to args-<pid> beside
// itself and then plays until it is killed.
constexpr const char* PLAYER_SCRIPT = "#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args-$$.tmp\"\n"
                                      "mv \"$(dirname \"$0\")/args-$$.tmp\" \"$(dirname \"$0\")/args-$$\"\n"
                                      "exec sleep 300\n";

class ExternalPlayers : public ::testing::Test {
protected:
    ExternalPlayers()
    {
        player = dir / "kemra-fake-player";
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before it runs; starting a file that is still open for writing can fail with "Text file
        // busy".
        std::ofstream(player) << PLAYER_SCRIPT;
        ::chmod(player.c_str(), 0755);
        auto paths = platform::AppPaths::from_environment();
        // Moves the app's data into the temporary directory, away from the user's own.
        paths.data = dir / "data";
        app = std::make_unique<shell::AppHandle>(paths, main_thread, 2);
        // Must be registered before a handler, `recorded` or the destructor asks the app for it.
        app->manage(std::make_shared<ExternalPlayerState>());
        for (auto& binding : commands())
            handlers.emplace(binding.name, std::move(binding.handler));
    }
    ~ExternalPlayers() override
    {
        // The script would sleep for 300 seconds, so a recorded player is ended even when a test
        // stopped early. The result does not matter here, as the process may already be gone.
        if (auto state = app->state<ExternalPlayerState>(); state && state->reused)
            (void)kill_player(*state->reused);
    }

    Result<Json> call(const std::string& command, const Json& args = Json::object())
    {
        // `at` throws on an unknown command name, so a misspelt name fails the test instead of
        // passing quietly.
        return kemra::testing::call_handler(*app, handlers.at(command), command, args);
    }

    // Returns a shared pointer, so a test can still ask a player whether it is alive after the
    // state has dropped or replaced it.
    std::shared_ptr<platform::ChildProcess> recorded() { return app->state<ExternalPlayerState>()->reused; }

    // The arguments a started player received, once it has written them.
    std::vector<std::string> arguments_of(pid_t pid)
    {
        // `exec` keeps the shell's process id, so the `$$` in the file name equals the id of the
        // started child.
        auto path = dir / ("args-" + std::to_string(pid));
        // Waits at most about 5 seconds (500 rounds of 10 ms). The script renames its finished
        // file into place, so a file that exists under this name is complete. After a timeout the
        // open fails and the result is empty.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(10ms);
        std::ifstream file(path);
        std::vector<std::string> lines;
        // An empty argument comes back as an empty line and stays in the list, while an argument
        // with a line break would come back as two.
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The process id of the started player whose first argument is `argument`.
    std::optional<pid_t> player_given(const std::string& argument)
    {
        for (int i = 0; i < 500; ++i) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                auto name = entry.path().filename().string();
                // A ".tmp" file may still be half written, so it is left for a later round.
                if (!name.starts_with("args-") || name.ends_with(".tmp"))
                    continue;
                std::ifstream file(entry.path());
                std::string line;
                // The first match in directory order wins, so two players with the same first
                // argument cannot be told apart. The 5 skips "args-": "args-1234" gives 1234.
                if (std::getline(file, line) && line == argument)
                    return std::stoi(name.substr(5));
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Declared first and so destroyed last, after the app that keeps its data below it.
    testing::TempDir dir { "kemra-external-player" };
    std::filesystem::path player;
    testing::FakeMainThread main_thread;
    std::unique_ptr<shell::AppHandle> app;
    std::map<std::string, shell::Handler> handlers;
};

TEST_F(ExternalPlayers, ReuseLeavesExactlyOnePlayerTheOneShowingTheLastChannel)
{
    // Success is a JSON null and an error becomes "failed", so one comparison covers both.
    ASSERT_EQ(call("spawn_external_player_reuse", { { "playerPath", player.string() }, { "url", "http://a.test/1" } })
                  .value_or("failed"),
        Json(nullptr));
    // Held on to so that its end can be checked after the next reuse start has replaced it in the
    // state.
    auto first = recorded();
    ASSERT_TRUE(first);
    EXPECT_EQ(arguments_of(first->pid()), (std::vector<std::string> { "http://a.test/1" }));

    ASSERT_EQ(call("spawn_external_player_reuse", { { "playerPath", player.string() }, { "url", "http://b.test/2" } })
                  .value_or("failed"),
        Json(nullptr));
    auto second = recorded();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->alive()) << "the first player was killed and waited for";
    EXPECT_TRUE(second->alive());
    EXPECT_EQ(arguments_of(second->pid()), (std::vector<std::string> { "http://b.test/2" }));

    // A reuse start whose program cannot start has still ended the previous player.
    auto failed = call("spawn_external_player_reuse", { { "playerPath", (dir / "missing").string() }, { "url", "x" } });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
        "Failed to launch external player '" + (dir / "missing").string() + "': No such file or directory");
    EXPECT_FALSE(second->alive());
}

TEST_F(ExternalPlayers, KillEndsOnlyTheRecordedPlayerAndThenDoesNothing)
{
    EXPECT_EQ(call("kill_external_player").value_or("failed"), Json(nullptr)) << "nothing recorded";

    // Started first, so the reuse start and the kill that follow both have a chance to hit it by
    // mistake.
    ASSERT_TRUE(call("spawn_external_player", { { "playerPath", player.string() }, { "url", "http://free.test/" } }));
    ASSERT_TRUE(call("spawn_external_player_reuse", { { "playerPath", player.string() }, { "url", "http://kept.test/" } }));
    auto reused = recorded();
    ASSERT_TRUE(reused);
    EXPECT_EQ(call("kill_external_player").value_or("failed"), Json(nullptr));
    EXPECT_FALSE(reused->alive());
    EXPECT_FALSE(recorded());
    EXPECT_EQ(call("kill_external_player").value_or("failed"), Json(nullptr));

    // The player started without reuse still runs.
    auto free_player = player_given("http://free.test/");
    ASSERT_TRUE(free_player);
    // Signal 0 delivers nothing; it just tests that the process exists and may be signalled.
    EXPECT_EQ(::kill(*free_player, 0), 0);
    ::kill(*free_player, SIGKILL);
}

TEST_F(ExternalPlayers, AUrlWithANulByteIsRefusedAndNoPlayerStarts)
{
    // Joined from pieces because a single literal with an embedded NUL would be cut there when
    // turned into a string.
    const std::string url = std::string("http://a.test/1") + '\0' + " --script=evil.lua";
    for (const char* command : { "spawn_external_player", "spawn_external_player_reuse" }) {
        auto answer = call(command, { { "playerPath", player.string() }, { "url", url } });
        ASSERT_FALSE(answer) << command;
        // The URL is argument 1 since the program itself counts as 0 and this player gets no "--"
        // before it.
        EXPECT_EQ(answer.error().message,
            fmt::format("Failed to launch external player '{}': invalid argument 1: contains a NUL byte", player.string()))
            << command;
    }
    EXPECT_FALSE(recorded());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("args-")) << entry.path();
}

TEST_F(ExternalPlayers, ArgumentsArriveWholeAndBareNamesAreFoundOnThePath)
{
    // Spaces, an equals sign, a colon and an empty last argument would each expose splitting or
    // dropping on the way.
    const std::vector<std::string> arguments { "--title=My Channel: News", "http://a.test/x y", "" };
    // The relative entry must not stop the search before it reaches the test's directory. The
    // script itself needs "/usr/bin" and "/bin" for `dirname`, `mv` and `sleep`.
    auto started = launch_player("kemra-fake-player", arguments, { "PATH=relative:" + dir.path().string() + ":/usr/bin:/bin" });
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(arguments_of(started.value()->pid()), arguments);
    EXPECT_TRUE(kill_player(*started.value()));
    EXPECT_FALSE(started.value()->alive());

    auto missing = launch_player("kemra-fake-player", {}, { "PATH=" + (dir / "elsewhere").string() + ":/usr/bin:/bin" });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Failed to launch external player 'kemra-fake-player': No such file or directory");
}

TEST_F(ExternalPlayers, AUrlIsNeverReadAsAnOption)
{
    // Players that end their options at "--" get it before the URL; any other
    // player gets the URL alone.
    struct Case {
        const char* player;
        const char* url;
        std::vector<std::string> received;
    };
    // The whole file name decides, not a prefix: "mpv" gets the marker while "mpv-wrapper" does
    // not.
    const Case cases[] = {
        { "mpv", "--script=/tmp/x.lua", { "--", "--script=/tmp/x.lua" } },
        { "vlc", "-I dummy", { "--", "-I dummy" } },
        { "cvlc", "http://a.test/2", { "--", "http://a.test/2" } },
        { "mplayer", "-vo", { "--", "-vo" } },
        { "ffplay", "-f lavfi", { "--", "-f lavfi" } },
        { "kemra-fake-player", "http://a.test/3", { "http://a.test/3" } },
        { "mpv-wrapper", "http://a.test/4", { "http://a.test/4" } },
    };
    for (const auto& c : cases) {
        auto named = dir / c.player;
        // Copying a file onto itself is an error, so the player that already exists is left out.
        // The copies keep the permission bits and so stay executable.
        if (named != player)
            std::filesystem::copy_file(player, named, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(call("spawn_external_player", { { "playerPath", named.string() }, { "url", c.url } })) << c.player;
        // Players that get the marker report "--" as their first argument, so that is what to look
        // for rather than the URL.
        auto started = player_given(c.received.front() == "--" ? "--" : c.url);
        ASSERT_TRUE(started) << c.player;
        EXPECT_EQ(arguments_of(*started), c.received) << c.player;
        ::kill(*started, SIGKILL);
        // Without this the next case that starts with "--" could find this dead player's file and
        // read the wrong arguments.
        std::filesystem::remove(dir / ("args-" + std::to_string(*started)));
    }

    // Without such a marker a URL that begins with "-" starts nothing, and a
    // refused reuse start leaves the recorded player running.
    ASSERT_TRUE(call("spawn_external_player_reuse", { { "playerPath", player.string() }, { "url", "http://kept.test/" } }));
    auto kept = recorded();
    for (const char* command : { "spawn_external_player", "spawn_external_player_reuse" }) {
        auto refused = call(command, { { "playerPath", player.string() }, { "url", "--fs" } });
        ASSERT_FALSE(refused) << command;
        EXPECT_EQ(refused.error().message, "Failed to launch external player '" + player.string()
                + "': the URL begins with \"-\" and would be read as an option")
            << command;
    }
    // The refusal comes before the previous player is touched, unlike a start that fails because
    // the program is missing, which has already ended it.
    EXPECT_EQ(recorded(), kept);
    EXPECT_TRUE(kept->alive());
}

}
}
