#include "single_instance/claim_instance.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kemra::single_instance {
namespace {

using namespace std::chrono_literals;

constexpr ClaimTimings SHORT { .answer_wait = 300ms, .closing_wait = 5s, .poll = 20ms };

// Runs a claim on a thread of its own while this thread serves the bus calls
// of the servers it started (their default main context).
Claim claim_while_serving(const std::filesystem::path& folder, std::vector<std::string> arguments,
    std::function<void()> meanwhile = {})
{
    auto pending = std::async(std::launch::async, [&] { return claim_instance(folder, arguments, SHORT); });
    bool done_meanwhile = false;
    while (pending.wait_for(5ms) != std::future_status::ready) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        if (meanwhile && !done_meanwhile) {
            std::this_thread::sleep_for(100ms);
            meanwhile();
            done_meanwhile = true;
        }
    }
    auto claim = pending.get();
    EXPECT_TRUE(claim) << claim.error().message;
    return claim ? std::move(claim.value()) : Claim {};
}

TEST(ClaimInstance, OneStartRunsAProfileAndTheNextHandsItsArgumentsToIt)
{
    testing::TempDir profile, other_profile;
    auto first = claim_while_serving(profile.path(), {});
    ASSERT_TRUE(first.lock);

    std::vector<std::vector<std::string>> handed;
    auto server = InstanceServer::start(profile.path(), [&](std::vector<std::string> arguments) { handed.push_back(arguments); });
    ASSERT_TRUE(server) << server.error().message;

    auto second = claim_while_serving(profile.path(), { "--startup-tray", "two words" });
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.answer, HandOver::Shown);
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>> { { "--startup-tray", "two words" } }));

    // Another profile of the same user is free to run beside it.
    EXPECT_NE(bus_name_for(profile.path()), bus_name_for(other_profile.path()));
    EXPECT_TRUE(claim_while_serving(other_profile.path(), {}).lock);
}

TEST(ClaimInstance, AStartWaitsForAProgramThatIsClosingAndThenRunsTheProfile)
{
    testing::TempDir profile;
    auto first = claim_while_serving(profile.path(), {});
    ASSERT_TRUE(first.lock);
    bool handed = false;
    auto server = InstanceServer::start(profile.path(), [&](std::vector<std::string>) { handed = true; });
    ASSERT_TRUE(server) << server.error().message;
    server.value()->set_closing();

    auto second = claim_while_serving(profile.path(), {}, [&] {
        server.value().reset();
        first.lock.reset();
    });
    EXPECT_TRUE(second.lock);
    EXPECT_FALSE(handed);
}

TEST(ClaimInstance, AHeldProfileThatNeverAnswersIsLeftToItsHolder)
{
    testing::TempDir profile;
    auto first = claim_while_serving(profile.path(), {});
    ASSERT_TRUE(first.lock);

    // Held, with nobody on the bus (a program still starting, or one that
    // cannot be reached): the start ends after its wait without the lock.
    auto second = claim_while_serving(profile.path(), {});
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.answer, HandOver::NotOwned);

    first.lock.reset();
    EXPECT_TRUE(claim_while_serving(profile.path(), {}).lock);
}

}
}
