/*
 * Runs the real Discord worker thread against a fake Discord on a socket in a temporary folder.
 * Commands change the shared DiscordState, the worker notices and sends frames, and the tests read
 * what the fake received. Settings such as the timings, user id and application id must be changed
 * before start(), which copies them into the worker's environment. Commands may come before or
 * after start(), and listen() may come late to imitate Discord starting after the application.
 * Absence is tested by waiting several poll periods, so these tests take real time.
 */
#include "discord_rp/commands.h"
#include "discord_rp/discord_state.h"
#include "discord_rp/discord_worker.h"
#include "fakes/fake_discord_peer.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"
#include "support/handler_call.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include <unistd.h>

namespace kemra::discord_rp {
namespace {

using namespace std::chrono_literals;
using fakes::FakeDiscordPeer;

constexpr std::uint32_t CLOSE_OPCODE = 2;

// Counts matches that do not overlap, as each search resumes after the previous match. The piece
// must not be empty, or the search would stay at the same place for good.
std::size_t occurrences(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// The three commands on an app with a DiscordState, a worker pointed at a
// folder of the test's own, and the fake Discord that may listen there.
struct WorkerFixture : ::testing::Test {
    // Declared first so that it is destroyed last, after the peer whose socket lies inside it.
    kemra::testing::TempDir dir;
    kemra::testing::FakeMainThread main_thread;
    // Optional because the paths it needs are only put together in the constructor body.
    std::optional<shell::AppHandle> app;
    std::shared_ptr<DiscordState> state = std::make_shared<DiscordState>();
    std::map<std::string, shell::Handler> handlers;
    std::optional<FakeDiscordPeer> peer;
    // Short enough for quick tests, yet far enough apart to tell a pause, a poll and a retry from
    // one another.
    WorkerTimings timings { .disconnect_pause = 150ms, .poll = 500ms, .retry = 100ms, .reply_limit = 2s };
    uid_t expected_uid = ::getuid();
    std::string application_id = "1234567890123456789";

    WorkerFixture()
    {
        platform::AppPaths paths;
        paths.data = dir / "data";
        app.emplace(paths, main_thread, 1);
        app->manage(state);
        for (auto& binding : commands())
            handlers.emplace(binding.name, std::move(binding.handler));
    }
    // Stops and joins the worker before the members it uses are destroyed. Tests that did not call
    // start() have no joinable thread, so the check comes first.
    ~WorkerFixture() override
    {
        if (state->worker.joinable()) {
            state->worker.request_stop();
            state->worker.join();
        }
    }

    std::filesystem::path socket() const { return dir / "discord-ipc-0"; }
    void listen() { peer.emplace(socket()); }
    // The lambdas capture copies of the id and the folder, so the worker thread does not read
    // fixture members. A failed assertion in here returns from this helper only, not from the test
    // that called it.
    void start()
    {
        auto started = start_discord_worker(*state, WorkerEnvironment {
            .application_id = [id = application_id] { return id; },
            .folders = [folder = dir.path()] { return std::vector<std::filesystem::path> { folder }; },
            .expected_uid = expected_uid,
            .pid = ::getpid(),
            .timings = timings,
        });
        ASSERT_TRUE(started);
    }
    Result<Json> call(const std::string& command, Json args = Json::object())
    {
        return kemra::testing::call_handler(*app, handlers.at(command), command, std::move(args));
    }
    void show(const std::string& details) { ASSERT_TRUE(call("discord_set_presence", { { "p", { { "details", details } } } })); }
    void enable(bool on) { ASSERT_TRUE(call("discord_set_enabled", { { "on", on } })); }

    // The details of each SET_ACTIVITY received; "clear" for one without an activity.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const auto& args : peer->activity_requests()) {
            auto activity = args.find("activity");
            out.push_back(activity == args.end() ? "clear" : activity->value("details", ""));
        }
        return out;
    }
};

// Enabling and showing before the worker starts makes the first activity follow directly on the
// handshake.
TEST_F(WorkerFixture, HandshakeThenTheActivityOfThisProcess)
{
    listen();
    enable(true);
    show("Film");
    start();
    ASSERT_TRUE(peer->wait_for_activity_requests(1));
    auto frames = peer->frames();
    // Checked before indexing: the handshake must be frame 0 and the activity frame 1.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].body, (Json { { "v", 1 }, { "client_id", application_id } }));
    const auto& request = frames[1].body;
    EXPECT_EQ(request["cmd"], "SET_ACTIVITY");
    // Only the type is checked, as the value of the nonce is not fixed by the test.
    EXPECT_TRUE(request["nonce"].is_string());
    EXPECT_EQ(request["args"]["pid"], ::getpid());
    EXPECT_EQ(request["args"]["activity"], (Json { { "type", 3 }, { "status_display_type", 2 }, { "details", "Film" } }));
}

TEST_F(WorkerFixture, ChangesWithinOnePauseAreSentOnceAsTheLast)
{
    listen();
    enable(true);
    show("A");
    start();
    // Waits until A has gone out, so that B, C and D fall into the pause after it and collapse
    // into one request. Without this wait A could be replaced before it was sent.
    ASSERT_TRUE(peer->wait_for_activity_requests(1));
    show("B");
    show("C");
    show("D");
    ASSERT_TRUE(peer->wait_for_activity_requests(2));
    // Two more pauses with nothing new: nothing more is sent.
    EXPECT_FALSE(peer->wait_for_activity_requests(3, 2 * timings.poll + 200ms));
    EXPECT_EQ(sent(), (std::vector<std::string> { "A", "D" }));
}

TEST_F(WorkerFixture, DisablingClearsThenClosesAfterThePause)
{
    listen();
    enable(true);
    show("A");
    start();
    ASSERT_TRUE(peer->wait_for_activity_requests(1));
    // Taken before the command, so scheduling delays can only lengthen the measured time and the
    // lower bound below holds on a slow machine.
    auto disabled_at = std::chrono::steady_clock::now();
    enable(false);
    ASSERT_TRUE(peer->wait_until([](const auto& frames) { return !frames.empty() && frames.back().opcode == CLOSE_OPCODE; }));
    auto closed_after = std::chrono::steady_clock::now() - disabled_at;
    // The clearing request goes out before the close frame; without it the old activity could stay
    // visible during the pause.
    EXPECT_EQ(sent(), (std::vector<std::string> { "A", "clear" }));
    EXPECT_GE(closed_after, timings.disconnect_pause);
    EXPECT_TRUE(peer->wait_for_connections(1, 0, 2s));
}

TEST_F(WorkerFixture, ConnectsOnceDiscordStartsLate)
{
    enable(true);
    show("Late");
    start();
    // For 300 ms nobody listens, so the worker fails to connect and must keep retrying with the
    // record still waiting.
    std::this_thread::sleep_for(3 * timings.retry);
    listen();
    ASSERT_TRUE(peer->wait_for_activity_requests(1));
    EXPECT_EQ(sent(), (std::vector<std::string> { "Late" }));
}

TEST_F(WorkerFixture, RefusedActivityIsNotResent)
{
    listen();
    // Set before the worker starts, so that the first activity is already answered with an error.
    peer->set_cue(FakeDiscordPeer::Cue::Error);
    kemra::testing::CapturedLog log({ "kemra::discord_rp" });
    enable(true);
    show("Too much");
    start();
    ASSERT_TRUE(peer->wait_for_activity_requests(1));
    // Waits 1500 ms. A refusal counts as handled; resending would repeat the same error on each
    // poll.
    EXPECT_FALSE(peer->wait_for_activity_requests(2, 3 * timings.poll));
    EXPECT_EQ(peer->connections_accepted(), 1);
    // The link is still good: the next record goes out on it.
    show("Next");
    ASSERT_TRUE(peer->wait_for_activity_requests(2));
    EXPECT_EQ(sent(), (std::vector<std::string> { "Too much", "Next" }));
    EXPECT_EQ(peer->connections_accepted(), 1);
    // One warning for one refusal, even though the worker kept polling afterwards.
    EXPECT_EQ(occurrences(log.text(), "Discord refused the activity"), 1u);
}

TEST_F(WorkerFixture, BrokenLinkReconnectsAndResendsTheSameRecord)
{
    listen();
    // Unlike a refusal, a closed link leaves it unknown whether the activity arrived, so the same
    // record is sent again after reconnecting.
    peer->set_cue(FakeDiscordPeer::Cue::Close);
    enable(true);
    show("Again");
    start();
    ASSERT_TRUE(peer->wait_for_activity_requests(2));
    // A lower bound, as further reconnects may already have happened when the count is read.
    EXPECT_GE(peer->connections_accepted(), 2);
    auto all = sent();
    EXPECT_EQ(all[0], "Again");
    EXPECT_EQ(all[1], "Again");
}

TEST_F(WorkerFixture, PeerOfAnotherUserIsRefused)
{
    // The socket really belongs to the current user, so expecting the next user id makes the peer
    // look foreign.
    expected_uid = ::getuid() + 1;
    listen();
    enable(true);
    show("Private");
    start();
    ASSERT_TRUE(peer->wait_for_connections(2, 0));
    // Not even the handshake is sent, so neither the application id nor the activity reaches the
    // foreign peer.
    EXPECT_TRUE(peer->frames().empty());
}

TEST_F(WorkerFixture, WithoutAnApplicationIdStaysIdleAndSaysSoOnce)
{
    // Must come before start(), which copies the id.
    application_id.clear();
    listen();
    kemra::testing::CapturedLog log({ "kemra::discord_rp" });
    enable(true);
    show("Nothing");
    start();
    // Three polls pass, so a message logged on each of them would be counted more than once below.
    std::this_thread::sleep_for(3 * timings.poll);
    EXPECT_EQ(peer->connections_accepted(), 0);
    EXPECT_EQ(occurrences(log.text(), "No Discord application id is set"), 1u);
}

// No worker is started, so nothing else changes the state between the calls and the checks.
// Closing the window switches presence off and drops the record but leaves the generation as it
// was.
TEST_F(WorkerFixture, WindowCloseTurnsOffWithoutACountedChange)
{
    enable(true);
    show("A");
    auto before = state->generation.load();
    clear_discord_presence(*app);
    EXPECT_FALSE(state->enabled.load());
    EXPECT_FALSE(state->presence.has_presence);
    EXPECT_EQ(state->generation.load(), before);
}

TEST_F(WorkerFixture, CommandsCountEveryChange)
{
    struct Step {
        const char* command;
        Json args;
        bool has_presence;
        bool enabled;
    };
    // The steps build on each other, and the two flags give the state after each one. Showing the
    // same record twice still counts as two changes, an empty record still counts as a presence,
    // and disabling drops the record as well.
    const Step steps[] = {
        { "discord_set_enabled", { { "on", true } }, false, true },
        { "discord_set_presence", { { "p", { { "details", "X" } } } }, true, true },
        { "discord_set_presence", { { "p", { { "details", "X" } } } }, true, true },
        { "discord_clear", Json::object(), false, true },
        { "discord_set_presence", { { "p", Json::object() } }, true, true },
        { "discord_set_enabled", { { "on", false } }, false, false },
    };
    std::uint64_t generation = 0;
    for (const auto& step : steps) {
        auto answer = call(step.command, step.args);
        ASSERT_TRUE(answer) << step.command;
        EXPECT_TRUE(answer.value().is_null());
        // The expected count rises by one before the comparison, so each step must add exactly
        // one.
        EXPECT_EQ(state->generation.load(), ++generation) << step.command;
        EXPECT_EQ(state->presence.has_presence, step.has_presence) << step.command;
        EXPECT_EQ(state->enabled.load(), step.enabled) << step.command;
    }
}

TEST_F(WorkerFixture, PartySizeArgumentErrors)
{
    const Json cases[] = {
        { { "partySize", { 1, 2, 3 } } },
        { { "partySize", { 1, 2147483648LL } } },
    };
    for (const auto& p : cases) {
        auto answer = call("discord_set_presence", { { "p", p } });
        ASSERT_FALSE(answer) << p.dump();
        EXPECT_TRUE(answer.error().message.starts_with("invalid args `p` for command `discord_set_presence`: "))
            << answer.error().message;
    }
    // A refused argument must leave the state untouched, so no change is counted.
    EXPECT_EQ(state->generation.load(), 0u);
}

}
}
