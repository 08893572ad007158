#include "local_lib/commands.h"
#include "services/fake_platform.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace kemra::local_lib {
namespace {

class LocalLibCommands : public ::testing::Test {
protected:
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app { platform::AppPaths::from_environment(), main_thread, 1 };
    std::shared_ptr<testing::FakeVault> vault = std::make_shared<testing::FakeVault>();
    std::map<std::string, shell::CommandBinding> bindings;

    LocalLibCommands()
    {
        for (auto& binding : commands())
            bindings[binding.name] = binding;
    }

    void manage_vault() { app.manage<platform::CredentialVault>(vault); }

    // Calls a command as the dispatcher does; the fake vault answers at once.
    Result<Json> call(const std::string& command, Json args = Json::object())
    {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        shell::CommandContext context(app, invocation);
        const auto& binding = bindings.at(command);
        if (binding.handler)
            return binding.handler(context);
        std::optional<Result<Json>> answer;
        binding.deferred(context, [&answer](Result<Json> result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value()) << command << " did not answer";
        return answer ? std::move(*answer) : Result<Json>(Error { "no answer" });
    }
};

TEST_F(LocalLibCommands, ScanAnswersEntriesWithPathNameAndSize)
{
    testing::TempDir dir;
    std::ofstream(dir / "Film.mkv").close();
    std::filesystem::resize_file(dir / "Film.mkv", 3 * 1024 * 1024);
    auto found = call("scan_local_folder", { { "folder", dir.path().string() }, { "minSizeMb", 1 } });
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found.value(),
        Json::array({ { { "path", (dir / "Film.mkv").string() }, { "filename", "Film.mkv" }, { "size", 3 * 1024 * 1024 } } }));
    EXPECT_EQ(call("scan_local_folder", { { "folder", (dir / "nope").string() } }).error().message,
        "folder does not exist: " + (dir / "nope").string());
}

TEST_F(LocalLibCommands, CredentialsRoundTripWithATrimmedNameAndTheWholePassword)
{
    manage_vault();
    EXPECT_EQ(call("get_opensubtitles_credentials").value(), Json {});

    ASSERT_TRUE(call("save_opensubtitles_credentials", { { "username", "  alice \t" }, { "password", " pa:ss:word " } }));
    EXPECT_EQ(vault->entries.at("opensubtitles_credentials"), "alice: pa:ss:word ");
    EXPECT_EQ(call("get_opensubtitles_credentials").value(), Json::array({ "alice", " pa:ss:word " }));

    ASSERT_TRUE(call("save_opensubtitles_credentials", { { "username", "bob" }, { "password", "" } }));
    EXPECT_EQ(call("get_opensubtitles_credentials").value(), Json::array({ "bob", "" }));

    EXPECT_EQ(call("delete_opensubtitles_credentials").value(), Json {});
    EXPECT_EQ(call("delete_opensubtitles_credentials").value(), Json {});
    EXPECT_EQ(call("get_opensubtitles_credentials").value(), Json {});
}

TEST_F(LocalLibCommands, ANameWithAColonIsRefusedAndNothingIsStored)
{
    manage_vault();
    ASSERT_TRUE(call("save_opensubtitles_credentials", { { "username", "alice" }, { "password", "old" } }));
    EXPECT_EQ(call("save_opensubtitles_credentials", { { "username", "al:ice" }, { "password", "new" } }).error().message,
        "User name must not contain ':'");
    EXPECT_EQ(vault->entries.at("opensubtitles_credentials"), "alice:old");
}

TEST_F(LocalLibCommands, AStoredSecretWithoutAColonReadsAsNothing)
{
    manage_vault();
    vault->entries["opensubtitles_credentials"] = "garbage";
    EXPECT_EQ(call("get_opensubtitles_credentials").value(), Json {});
}

TEST_F(LocalLibCommands, AnUnusableVaultAnswersTheKeyringError)
{
    EXPECT_NE(call("get_opensubtitles_credentials").error().message.find("state not managed"), std::string::npos);
    manage_vault();
    vault->current = platform::VaultState::Locked;
    std::string locked = "Keyring error: " + platform::vault_unavailable(platform::VaultState::Locked).message;
    EXPECT_EQ(call("get_opensubtitles_credentials").error().message, locked);
    EXPECT_EQ(call("save_opensubtitles_credentials", { { "username", "a" }, { "password", "b" } }).error().message, locked);
    EXPECT_EQ(call("delete_opensubtitles_credentials").error().message, locked);
}

}
}
