/*
 * Checks the opener, process and credentials commands through the dispatcher, with fakes in place
 * of the desktop's dialogs, opener and vault. The fakes and the exit handler record what the
 * commands did, and the tests compare those records with the answers. Restarting is tested with a
 * real child process: one test runs this same program with a filter, and the test it selects asks
 * for a relaunch and writes down its arguments. The last test sends zero bytes to commands of
 * several services and expects each to refuse before it touches a file.
 */
#include "core/own_arguments.h"
#include "platform/run_child.h"
#include "services/fake_platform.h"
#include "services/platform_services.h"
#include "services/relaunch.h"
#include "services/service_harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kemra::services {
namespace {

namespace fs = std::filesystem;

// Keeps shared pointers to the opener and the vault it hands to the services, so a test can read
// what reached them or change the vault's state midway.
class PlatformServicesTest : public ::testing::Test {
protected:
    PlatformServicesTest()
    {
        shell::register_platform_services(harness.dispatcher, harness.app,
            { std::make_shared<testing::FakeDialogs>(), opener, vault });
        // Stands in for ending the program: an exit command only adds its code here, and the test
        // runs on.
        harness.app.set_exit_handler([this](int code) { exit_codes.push_back(code); });
    }

    testing::ServiceHarness harness;
    std::shared_ptr<testing::FakeOpener> opener = std::make_shared<testing::FakeOpener>();
    std::shared_ptr<testing::FakeVault> vault = std::make_shared<testing::FakeVault>();
    std::vector<int> exit_codes;
};

TEST_F(PlatformServicesTest, OpensOnlyWebAddressesAndTheAppsFolders)
{
    // The scheme is matched without regard to case, and the address is passed on as written, which
    // the final comparison confirms.
    for (const char* url : { "https://example.test/", "HTTP://EXAMPLE.TEST/path?q=1" })
        EXPECT_TRUE(harness.call("plugin:opener|open_url", { { "url", url } })) << url;
    // Besides other schemes, these include a web scheme with no host, one without its slashes, and
    // a valid address followed by a line break. They all get the same message.
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/", "/home/user/file",
             "https://", "mailto:a@b.test", "https://x.test/\nmore", "http:example.test" }) {
        auto answer = harness.call("plugin:opener|open_url", { { "url", url } });
        ASSERT_FALSE(answer) << url;
        EXPECT_EQ(answer.error().message, "Refused to open the address: only http and https addresses are opened");
    }

    const auto& paths = harness.app.paths();
    // The folder and the file are created first, so that a refusal below can't be put down to a
    // missing path.
    fs::create_directories(paths.logs);
    kemra::testing::write_text(paths.data / "kemra.db", "");
    EXPECT_TRUE(harness.call("plugin:opener|open_path", { { "path", paths.logs.string() } }));
    kemra::testing::TempDir elsewhere;
    // Refused are a folder outside the app, a file inside the data folder, and a path that starts
    // in the logs folder but climbs out of it with three parent steps.
    for (auto path : { elsewhere.path(), paths.data / "kemra.db", paths.logs / ".." / ".." / ".." })
        EXPECT_FALSE(harness.call("plugin:opener|open_path", { { "path", path.string() } })) << path;

    // The list is guarded by the opener's mutex. It must hold just the three accepted targets in
    // call order, which also shows that no refused one got through.
    std::lock_guard lock(opener->mutex);
    EXPECT_EQ(opener->opened,
        (std::vector<std::string> { "https://example.test/", "HTTP://EXAMPLE.TEST/path?q=1", paths.logs.string() }));
}

TEST_F(PlatformServicesTest, ExitAndRestartGoThroughTheQuitPath)
{
    // Whatever happens below, this test program must not start itself again.
    struct ForgetRestart {
        // A failed ASSERT returns from the test at once, so the cancel sits in a destructor, which
        // runs on that path too.
        ~ForgetRestart() { cancel_relaunch(); }
    } forget;
    ASSERT_TRUE(harness.call("plugin:process|exit", { { "code", 3 } }));
    EXPECT_FALSE(relaunch_requested());
    ASSERT_TRUE(harness.call("plugin:process|restart"));
    // Restart uses the same exit handler with code 0. What sets it apart from an exit is the
    // pending relaunch, which the later plain exit must clear again.
    EXPECT_EQ(exit_codes, (std::vector<int> { 3, 0 }));
    EXPECT_TRUE(relaunch_requested());
    // A later plain exit is not a restart.
    ASSERT_TRUE(harness.call("plugin:process|exit"));
    EXPECT_FALSE(relaunch_requested());
}

TEST(RelaunchTest, StartsTheSameProgramWithTheSameArgumentsAfterExit)
{
    kemra::testing::TempDir folder;
    auto marks = folder / "marks";
    // The filter limits the child to the RelaunchChild test, and the argument with spaces must
    // come through as one piece. Both runs find the marks file and their stage in the environment.
    int status = kemra::testing::run_child(
        { kemra::testing::own_executable(), "--gtest_filter=RelaunchChild.*", "an argument with spaces" },
        kemra::testing::environment_with({ { "KEMRA_RELAUNCH_MARKS", marks.string() }, { "KEMRA_RELAUNCH_STAGE", "first" } }));
    EXPECT_EQ(status, 0);
    auto text = kemra::testing::read_text(marks);
    // Both runs share one process id: the second replaced the first.
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_TRUE(first.starts_with("first ")) << text;
    // Dropping the 6 characters of "first " leaves the process id and the arguments. A first line
    // of "first 42|a|b" therefore requires the second to be "relaunched 42|a|b".
    EXPECT_EQ(second, "relaunched " + first.substr(6)) << text;
}

// The child's side of the test above. In an ordinary run the stage variable is unset and the test
// is skipped, so it never asks for a relaunch there.
TEST(RelaunchChild, RequestsOnceThenReportsItsArguments)
{
    const char* stage = std::getenv("KEMRA_RELAUNCH_STAGE");
    if (!stage)
        GTEST_SKIP() << "runs only as the child of RelaunchTest";
    // A bar before each argument keeps the boundaries visible, so an argument split at its spaces
    // would change the line.
    std::string arguments;
    for (const auto& argument : own_arguments())
        arguments += "|" + argument;
    // Append mode keeps the first run's line when the second run writes its own. The temporary
    // stream closes at the end of the statement, so the line is written out before a relaunch is
    // requested.
    std::ofstream(std::getenv("KEMRA_RELAUNCH_MARKS"), std::ios::app)
        << stage << " " << ::getpid() << arguments << "\n";
    // Only the first run asks for a relaunch. The next one finds the stage changed and ends
    // normally, which stops the chain after two runs.
    if (std::string_view(stage) == "first") {
        // Seen by the program that starts in this one's place.
        ::setenv("KEMRA_RELAUNCH_STAGE", "relaunched", 1);
        request_relaunch();
    }
}

TEST_F(PlatformServicesTest, CredentialsKeepToTheirKeysAndReportTheVaultState)
{
    // Each allowed key goes through a full round: set, get, delete, get. Reading a deleted key
    // succeeds with null, so an absent credential is not an error.
    for (const char* key : { "socks5ProxyPassword", "traktAccessToken", "traktRefreshToken", "simklAccessToken",
             "tmdbApiKey", "posterDbApiKey", "subtitleSettings.openSubtitlesPassword",
             "subtitleSettings.openSubtitlesToken", "subtitleSettings.subsourceApiKey", "stremio.authKey",
             "nuvio.accessToken", "nuvio.refreshToken", "nuvio.providerApiKeys", "nuvio.tmdbApiKey",
             "source.7f1c2d3e-0000-4000-8000-000000000001", "source.1699999999999",
             "socks5ProxyProfiles.profile-1.password", "socks5ProxyProfiles.index-0.password" }) {
        ASSERT_TRUE(harness.call("plugin:credentials|set", { { "key", key }, { "value", "v" } })) << key;
        EXPECT_EQ(harness.call("plugin:credentials|get", { { "key", key } }).value(), "v") << key;
        ASSERT_TRUE(harness.call("plugin:credentials|delete", { { "key", key } }));
        EXPECT_EQ(harness.call("plugin:credentials|get", { { "key", key } }).value(), Json {}) << key;
    }
    // Many of these are near misses of allowed keys: a prefix with nothing after it, an empty
    // profile name, a missing suffix or different letter case. Keys are matched exactly, so
    // TMDBAPIKEY is not tmdbApiKey.
    for (const char* key : { "", "password", "source.", "source.a b", "socks5ProxyProfiles..password",
             "socks5ProxyProfiles.x", "subtitleSettings.openSubtitlesUser", "TMDBAPIKEY", "login/keyring",
             "stremio.authkey", "stremio.password" }) {
        auto answer = harness.call("plugin:credentials|set", { { "key", key }, { "value", "leak" } });
        ASSERT_FALSE(answer) << key;
        EXPECT_EQ(answer.error().message, fmt::format("Credential key `{}` is not allowed", key));
        EXPECT_FALSE(harness.call("plugin:credentials|get", { { "key", key } }));
    }
    // Empty for two reasons: the accepted keys were deleted again, and the refused ones were never
    // stored.
    EXPECT_TRUE(vault->entries.empty());

    struct Case {
        platform::VaultState state;
        const char* name;
    };
    // Locked must stay last, because the read after the loop relies on the vault still being in
    // that state.
    for (auto c : { Case { platform::VaultState::Available, "available" }, Case { platform::VaultState::NoBus, "no-bus" },
             Case { platform::VaultState::NoService, "no-service" }, Case { platform::VaultState::Locked, "locked" } }) {
        vault->current = c.state;
        EXPECT_EQ(harness.call("plugin:credentials|available").value(),
            Json({ { "available", c.state == platform::VaultState::Available }, { "state", c.name } }));
    }
    auto locked = harness.call("plugin:credentials|get", { { "key", "tmdbApiKey" } });
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message, "Credential vault unavailable: the keyring is locked");
}

TEST_F(PlatformServicesTest, RefusesANulByteInAddressesHeadersAndPathsBeforeAnyWork)
{
    // The folder must exist, because is_empty throws on a missing path, and it must stay empty for
    // the final check to mean anything.
    fs::create_directories(harness.app.paths().data);
    // The length is given because a string built from the literal alone would end at the zero byte
    // and be empty.
    const std::string nul("\0", 1);
    // Lies inside the data folder, so its location gives no reason to refuse it and the zero byte
    // is the fault that counts.
    const auto inside = (harness.app.paths().data / "a").string();
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // C functions stop at a zero byte, so a name can be checked in full and then used cut short:
    // the database name here would be read as kemra.db. Headers are tried both as an object and as
    // an array of pairs.
    for (const auto& c : {
             Case { "plugin:http|fetch", { { "rid", "r1" }, { "url", "http://127.0.0.1:9/a" + nul + "b" } },
                 "invalid url: contains a NUL byte" },
             Case { "plugin:http|fetch",
                 { { "rid", "r2" }, { "url", "http://127.0.0.1:9/" }, { "headers", { { "X-A", "v" + nul + "w" } } } },
                 "invalid header value: contains a NUL byte" },
             Case { "plugin:http|fetch",
                 { { "rid", "r3" }, { "url", "http://127.0.0.1:9/" },
                     { "headers", Json::array({ Json::array({ "X-A", nul }) }) } },
                 "invalid header value: contains a NUL byte" },
             Case { "plugin:fs|write_text_file", { { "path", inside + nul + "/../x" }, { "text", "t" } },
                 "invalid path: contains a NUL byte" },
             Case { "plugin:fs|remove", { { "path", inside + nul } }, "invalid path: contains a NUL byte" },
             Case { "plugin:sql|load", { { "db", "sqlite:kemra.db" + nul + ".other" } }, "invalid path: contains a NUL byte" },
             Case { "plugin:opener|open_path", { { "path", inside + nul } }, "invalid path: contains a NUL byte" },
             Case { "plugin:dialog|open", { { "defaultPath", inside + nul } }, "invalid path: contains a NUL byte" },
         }) {
        auto answer = harness.call(c.command, c.args);
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer.error().message, c.error) << c.command;
    }
    // No command may have created a file or opened anything before it refused.
    EXPECT_TRUE(fs::is_empty(harness.app.paths().data));
    EXPECT_TRUE(opener->opened.empty());
}

}
}
