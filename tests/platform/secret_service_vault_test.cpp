#include "platform/run_child.h"
#include "platform/secret_service_vault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <fstream>
#include <future>
#include <thread>

namespace kemra::platform {
namespace {

using kemra::testing::environment_with;
using kemra::testing::own_executable;
using kemra::testing::read_text;
using kemra::testing::run_child;
using kemra::testing::TempDir;
using kemra::testing::write_text;

// The test harness (scripts/run-tests) runs every test under a private session
// bus with an unlocked keyring; outside it there is nothing to talk to.
bool have_harness_keyring()
{
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

std::string unique_key(std::string_view name)
{
    return fmt::format("kemra-test.{}.{}", ::getpid(), name);
}

TEST(SecretServiceVaultTest, StoresReadsReplacesAndRemovesSecrets)
{
    if (!have_harness_keyring())
        GTEST_SKIP() << "needs the session bus and keyring of scripts/run-tests";
    SecretServiceVault vault;
    ASSERT_EQ(vault_state_name(vault.state_now()), "available");

    auto key = unique_key("roundtrip");
    EXPECT_EQ(vault.get_now(key).value(), std::nullopt);
    ASSERT_TRUE(vault.set_now(key, "s3cret pässwörd"));
    EXPECT_EQ(vault.get_now(key).value(), "s3cret pässwörd");
    ASSERT_TRUE(vault.set_now(key, "replaced"));
    EXPECT_EQ(vault.get_now(key).value(), "replaced");
    // Another key is another entry.
    auto other = unique_key("other");
    ASSERT_TRUE(vault.set_now(other, "second"));
    EXPECT_EQ(vault.get_now(key).value(), "replaced");

    ASSERT_TRUE(vault.remove_now(key));
    EXPECT_EQ(vault.get_now(key).value(), std::nullopt);
    EXPECT_TRUE(vault.remove_now(key)) << "removing what is gone is no error";
    EXPECT_EQ(vault.get_now(other).value(), "second");
    ASSERT_TRUE(vault.remove_now(other));
}

TEST(SecretServiceVaultTest, KeepsRequestsInOrder)
{
    if (!have_harness_keyring())
        GTEST_SKIP() << "needs the session bus and keyring of scripts/run-tests";
    SecretServiceVault vault;
    auto key = unique_key("order");
    std::promise<Result<std::optional<std::string>>> answer;
    // Not waited for one by one: the vault itself keeps them in order.
    vault.set(key, "first", [](Result<void>) {});
    vault.set(key, "second", [](Result<void>) {});
    vault.get(key, [&answer](Result<std::optional<std::string>> value) { answer.set_value(std::move(value)); });
    EXPECT_EQ(answer.get_future().get().value(), "second");
    ASSERT_TRUE(vault.remove_now(key));
}

// The unavailable states, each in a child process with a session of its own.
// The child runs VaultChild.ReportsItsState with KEMRA_VAULT_CHILD naming the
// state it must see, and leaves a mark when all its checks passed.
class VaultStateTest : public ::testing::Test {
protected:
    std::string mark() const { return (folder / "mark").string(); }

    void write_bus_config()
    {
        // A session bus that starts no services of its own.
        write_text(folder / "session.conf", fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)",
                                                    folder.path().string()));
    }

    void expect_child(const std::vector<std::string>& argv, const std::string& state,
        std::map<std::string, std::string> environment = {})
    {
        environment["KEMRA_VAULT_CHILD"] = state;
        environment["KEMRA_VAULT_CHILD_MARK"] = mark();
        EXPECT_EQ(run_child(argv, environment_with(environment)), 0) << state;
        ASSERT_TRUE(std::filesystem::exists(mark())) << "the child's checks did not run to the end";
        EXPECT_EQ(read_text(mark()), state);
    }

    std::vector<std::string> child_test() const
    {
        return { own_executable(), "--gtest_filter=VaultChild.ReportsItsState" };
    }

    TempDir folder { "kemra-vault" };
};

TEST_F(VaultStateTest, NoSessionBus)
{
    expect_child(child_test(), "no-bus", { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "nowhere").string() } });
}

TEST_F(VaultStateTest, ABusWithoutSecretService)
{
    write_bus_config();
    auto argv = child_test();
    argv.insert(argv.begin(), { "dbus-run-session", "--config-file=" + (folder / "session.conf").string(), "--" });
    expect_child(argv, "no-service");
}

TEST_F(VaultStateTest, ALockedKeyring)
{
    write_bus_config();
    auto keyring = folder / "keyring";
    std::filesystem::create_directories(keyring);
    // A keyring of the child's own, started unlocked; the child locks it.
    std::string script = fmt::format(
        "printf %s child-pw | env -u DISPLAY XDG_DATA_HOME='{0}' XDG_RUNTIME_DIR='{0}' "
        "gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$@\"",
        keyring.string());
    std::vector<std::string> argv = { "dbus-run-session", "--config-file=" + (folder / "session.conf").string(), "--",
        "sh", "-c", script, "sh" };
    for (auto& arg : child_test())
        argv.push_back(arg);
    expect_child(argv, "locked");
}

TEST(VaultChild, ReportsItsState)
{
    const char* expected = std::getenv("KEMRA_VAULT_CHILD");
    if (!expected)
        GTEST_SKIP() << "runs only as the child of VaultStateTest";
    std::string state = expected;
    SecretServiceVault vault(std::chrono::seconds(10));

    if (state == "locked") {
        auto key = unique_key("locked");
        // The keyring daemon started just before this child may not own its bus name yet on a busy machine.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (vault.state_now() == VaultState::NoService && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(vault_state_name(vault.state_now()), "available");
        ASSERT_TRUE(vault.set_now(key, "kept"));
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
        ASSERT_NE(service, nullptr);
        SecretCollection* collection
            = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        ASSERT_NE(collection, nullptr);
        GList objects { collection, nullptr, nullptr };
        ASSERT_GE(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1);
        g_object_unref(collection);
        g_object_unref(service);
    }

    EXPECT_EQ(vault_state_name(vault.state_now()), state);
    // A lookup must fail, naming why, rather than find nothing.
    auto value = vault.get_now(unique_key("locked"));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, vault_unavailable(vault.state_now()).message);
    EXPECT_FALSE(vault.set_now(unique_key("x"), "y"));
    if (!::testing::Test::HasFailure())
        write_text(std::getenv("KEMRA_VAULT_CHILD_MARK"), state);
}

}
}
