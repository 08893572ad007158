/*
 * Runs the sidecar IPC channel against a fake mpv peer that listens on a Unix socket in a
 * temporary folder. A request blocks its caller until a reply with the same id arrives or the wait
 * fails, while event lines from the peer travel through the emitter into an Events recorder. The
 * peer's script decides how requests are answered, and send_raw writes lines that no request asked
 * for. A peer must be listening before a connect can succeed. Connecting itself sends one observe
 * request per property, so a script meant for later requests is set after it.
 */
#include "mpv_windows/ipc_channel.h"
#include "mpv_windows/sidecar_events.h"

#include "fakes/fake_mpv_peer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace kemra::mpv_windows {
namespace {

using namespace std::chrono_literals;
using fakes::FakeMpvPeer;

// Events the channel emits, safe to read from the test thread.
struct Events {
    // Mutable so that the const readers named() and wait_for() can lock it too.
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, Json>> seen;

    EmitEvent emitter()
    {
        // The closure holds a plain pointer to this recorder, so the recorder must stay in place
        // and outlive the connection that emits into it.
        return [this](std::string_view name, const Json& payload) {
            std::lock_guard lock(mutex);
            seen.emplace_back(std::string(name), payload);
        };
    }
    // Copies the matching payloads in emission order while holding the lock, so callers can
    // compare them while further events are still being recorded.
    std::vector<Json> named(const std::string& name) const
    {
        std::lock_guard lock(mutex);
        std::vector<Json> out;
        for (const auto& [event, payload] : seen) {
            if (event == name)
                out.push_back(payload);
        }
        return out;
    }
    bool wait_for(const std::string& name, std::size_t count = 1) const
    {
        // Polls 500 times with 10 ms sleeps, so a missing event costs about five seconds before
        // false is returned. More events than count also pass; tests that need an exact number
        // check the size of named() afterwards.
        for (int i = 0; i < 500; ++i) {
            if (named(name).size() >= count)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

class IpcChannelTest : public ::testing::Test {
protected:
    IpcChannelTest()
    {
        state.timings.request_timeout = 2s;
        // Three attempts 10 ms apart keep the test without a peer short.
        state.timings.connect_attempts = 3;
        state.timings.connect_interval = 10ms;
    }
    // Disconnecting in the destructor body comes before the members are destroyed, so the state
    // and the recorder that the emitter points to still exist at that time.
    ~IpcChannelTest() override { disconnect_sidecar_ipc(state); }

    // The fake peer lives in this process, so our own pid is the one the channel should find at
    // the other end.
    Result<void> connect() { return connect_sidecar_ipc(state, events.emitter(), socket, ::getpid()); }

    // Declared before socket, whose initializer reads folder.path().
    kemra::testing::TempDir folder { "kemra-ipc" };
    std::filesystem::path socket { folder.path() / "mpv-socket" };
    MpvState state;
    Events events;
};

TEST_F(IpcChannelTest, ConnectRegistersTheObservedPropertiesThenAnnouncesReadiness)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), std::size(OBSERVED_PROPERTIES));
    // A new state numbers its requests from 1, and the observe id runs in step with that number:
    // index 10 carries 11 in both places.
    EXPECT_EQ(requests[0].dump(), R"({"command":["observe_property",1,"pause"],"request_id":1})");
    EXPECT_EQ(requests[10].dump(), R"({"command":["observe_property",11,"eof-reached"],"request_id":11})");
    EXPECT_EQ(events.named("mpv-ready"), std::vector<Json> { true });
}

TEST_F(IpcChannelTest, FailedRegistrationsDoNotStopTheOthers)
{
    FakeMpvPeer peer(socket);
    // The command is observe_property, an id, then the property name, so index 2 picks the
    // property. One registration gets an error, one gets silence and the others succeed.
    peer.set_script([](const Json& request) -> std::vector<FakeMpvPeer::Answer> {
        if (request["command"][2] == "vid")
            return { { FakeMpvPeer::reply(request["request_id"], std::nullopt, "property not found") } };
        if (request["command"][2] == "mute")
            return {}; // never answered: that one times out
        return { { FakeMpvPeer::reply(request["request_id"]) } };
    });
    // Set before connecting, so the unanswered registration gives up after 100 ms instead of the
    // fixture's 2 s.
    state.timings.request_timeout = 100ms;
    ASSERT_TRUE(connect());
    EXPECT_EQ(peer.requests().size(), std::size(OBSERVED_PROPERTIES));
    EXPECT_EQ(events.named("mpv-ready").size(), 1u);
}

TEST_F(IpcChannelTest, NoPeerFailsAfterEveryAttemptAndEmitsNothing)
{
    auto connected = connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().message, "Failed to connect to named pipe: No such file or directory");
    EXPECT_TRUE(events.seen.empty());
    // A failed connect leaves the state refusing requests, and the refusal adds no pending entry.
    EXPECT_EQ(sidecar_ipc_request(state, "get_property", { "pause" }).error().message, "IPC not connected");
    EXPECT_EQ(state.pending_requests->size(), 0u);
}

TEST_F(IpcChannelTest, RefusesASocketServedByAnotherProcess)
{
    FakeMpvPeer peer(socket);
    // The peer is this test process, not the mpv we would have started.
    auto connected = connect_sidecar_ipc(state, events.emitter(), socket, ::getpid() + 1);
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().message.starts_with("Failed to connect to named pipe: the socket belongs to another process"))
        << connected.error().message;
    // The owner check comes before the first write: the peer has not received a single observe
    // request.
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(sidecar_ipc_request(state, "get_property", { "pause" }).error().message, "IPC not connected");
}

TEST_F(IpcChannelTest, RepliesByOutcome)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    struct Case {
        std::optional<std::string> reply_tail; // after the request id; none: no reply at all
        Result<Json> expected;
    };
    const std::vector<Case> cases {
        { R"(,"error":"success"})", Json() },
        { R"(})", Json() },
        { R"(,"error":"success","data":null})", Json() },
        { R"(,"error":"success","data":{"w":640}})", Json { { "w", 640 } } },
        { R"(,"error":"property unavailable"})", Error { "property unavailable" } },
    };
    for (const auto& c : cases) {
        peer.set_script([&](const Json& request) -> std::vector<FakeMpvPeer::Answer> {
            // The tail closes the JSON object. Connecting used ids 1 to 11, so the second case
            // sends {"request_id":13}: a reply with no error field counts as success, and missing
            // data becomes JSON null.
            return { { "{\"request_id\":" + request["request_id"].dump() + *c.reply_tail } };
        });
        auto result = sidecar_ipc_request(state, "get_property", { "video-params" });
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << *c.reply_tail;
        if (result)
            EXPECT_EQ(result.value(), c.expected.value());
        else
            EXPECT_EQ(result.error().message, c.expected.error().message);
    }
    EXPECT_EQ(state.pending_requests->size(), 0u);
}

TEST_F(IpcChannelTest, ConcurrentRequestsGetTheirOwnRepliesInAnyOrder)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    // Silenced after connecting, so the registrations were still answered but the twenty requests
    // below stay pending together.
    peer.set_script([](const Json&) { return std::vector<FakeMpvPeer::Answer> {}; });
    std::vector<std::future<Result<Json>>> waiting;
    for (int i = 0; i < 20; ++i)
        waiting.push_back(std::async(std::launch::async, [this, i] {
            return sidecar_ipc_request(state, "get_property", { "n" + std::to_string(i) });
        }));
    // Replying earlier could miss requests that had not arrived yet. The threads may also send in
    // another order than i, which is why each reply echoes the name its own request carried.
    ASSERT_TRUE(peer.wait_for_requests(20, "get_property"));
    auto requests = peer.requests_named("get_property");
    // Answer last first; each reply carries what its request asked for.
    std::string replies;
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        replies += FakeMpvPeer::reply((*it)["request_id"], (*it)["command"][1]) + "\n";
    // The replies go out as one string, so the reader has to split it into lines and match each by
    // id.
    peer.send_raw(replies);
    for (int i = 0; i < 20; ++i) {
        auto result = waiting[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value(), "n" + std::to_string(i));
    }
    EXPECT_EQ(state.pending_requests->size(), 0u);
}

TEST_F(IpcChannelTest, IdsStartAtOneAndKeepGrowingAcrossConnections)
{
    {
        // The inner scope destroys this peer before the second one listens on the same path.
        FakeMpvPeer first(socket);
        ASSERT_TRUE(connect());
        EXPECT_EQ(first.requests().front()["request_id"], 1);
        ASSERT_TRUE(sidecar_ipc_request(state, "get_property", { "pause" }));
        // Eleven registrations took ids 1 to 11. The counter belongs to the state and not to the
        // connection, so the next connection starts at 13.
        EXPECT_EQ(first.requests().back()["request_id"], 12);
        first.close_connections();
        // The loss must have been noticed before the reconnect, so that it is reported for the old
        // connection.
        ASSERT_TRUE(events.wait_for("mpv-error"));
    }
    FakeMpvPeer second(socket); // a new mpv on the same socket
    ASSERT_TRUE(connect());
    EXPECT_EQ(second.requests().front()["request_id"], 13);
}

TEST_F(IpcChannelTest, ATimedOutRequestLeavesNothingBehindAndItsLateReplyIsDropped)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    peer.set_script([](const Json&) { return std::vector<FakeMpvPeer::Answer> {}; });
    // Lowered after connecting, so it applies to the request below and not to the registrations.
    state.timings.request_timeout = 100ms;
    auto result = sidecar_ipc_request(state, "get_property", { "slow" });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Timeout");
    EXPECT_EQ(state.pending_requests->size(), 0u);

    // The late reply, and one for an id nobody ever used, change nothing.
    auto late = peer.requests().back()["request_id"].get<std::uint64_t>();
    // With an empty script the peer answers by default again, with success and no data, hence the
    // null value expected below.
    peer.set_script({});
    // Both stray lines are written before the next request is sent, so its reply can arrive only
    // after the reader has passed them.
    peer.send_raw(FakeMpvPeer::reply(late, "late") + "\n" + FakeMpvPeer::reply(0, "nobody") + "\n");
    state.timings.request_timeout = 2s;
    auto next = sidecar_ipc_request(state, "get_property", { "fast" });
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next.value(), Json());
}

TEST_F(IpcChannelTest, LongLinesAndSplitWritesAreReadWhole)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    std::string big(20 * 1024, 'x');
    peer.set_script([&](const Json& request) -> std::vector<FakeMpvPeer::Answer> {
        // The first half, about 10 KiB, has no line end. The reader must keep it until the rest
        // comes 50 ms later instead of parsing it alone.
        auto line = FakeMpvPeer::reply(request["request_id"], big);
        auto half = line.size() / 2;
        // One line, written in two pieces with a pause between them.
        return { { line.substr(0, half), 0ms, false }, { line.substr(half), 50ms } };
    });
    auto result = sidecar_ipc_request(state, "get_property", { "track-list" });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), big);
}

TEST_F(IpcChannelTest, ALineWithBothEventAndRequestIdIsAnEvent)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    // The text that is not JSON and the array are skipped without ending the connection. Lines are
    // handled in order, so once the last event has arrived the outcome of the earlier ones is
    // final.
    peer.send_raw("{\"event\":\"seek\",\"request_id\":999}\nnot json at all\n[1,2]\n{\"event\":\"playback-restart\"}\n");
    ASSERT_TRUE(events.wait_for("mpv-playback-restart"));
    EXPECT_EQ(events.named("mpv-seek").size(), 1u);
    EXPECT_TRUE(events.named("mpv-error").empty());
}

TEST_F(IpcChannelTest, WhenTheConnectionIsLostWaitingRequestsFailAtOnceAndLaterOnesAreRefused)
{
    struct Case {
        std::string name;
        std::function<void(FakeMpvPeer&)> break_it;
    };
    // Invalid UTF-8 ends the connection, whereas a line that is merely not JSON is skipped. The
    // second case leaves a line without its end and then closes, as a player that dies while
    // writing would.
    const std::vector<Case> cases {
        { "bytes that are not UTF-8", [](FakeMpvPeer& peer) { peer.send_raw("{\"event\":\"seek\xff\"}\n"); } },
        { "closed in the middle of a line",
            [](FakeMpvPeer& peer) {
                peer.send_raw("{\"request_id\":1");
                peer.close_connections();
            } },
    };
    for (const auto& c : cases) {
        Events seen;
        FakeMpvPeer peer(socket);
        ASSERT_TRUE(connect_sidecar_ipc(state, seen.emitter(), socket, ::getpid())) << c.name;
        peer.set_script([](const Json&) { return std::vector<FakeMpvPeer::Answer> {}; });
        state.timings.request_timeout = 30s; // a hang would show as a test time-out
        auto waiting = std::async(std::launch::async, [this] { return sidecar_ipc_request(state, "get_property", { "x" }); });
        // The request must be in flight before the break; otherwise it would be refused with "IPC
        // not connected" instead of failing while it waits.
        ASSERT_TRUE(peer.wait_for_requests(1, "get_property"));
        c.break_it(peer);
        auto result = waiting.get();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, "Channel closed") << c.name;
        EXPECT_EQ(seen.named("mpv-error"), std::vector<Json> { "IPC connection lost" }) << c.name;
        EXPECT_EQ(sidecar_ipc_request(state, "get_property", { "x" }).error().message, "IPC not connected") << c.name;
        EXPECT_EQ(state.pending_requests->size(), 0u);
    }
}

TEST_F(IpcChannelTest, AReconnectClosesTheEarlierConnectionSoEventsArriveOnce)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    ASSERT_TRUE(connect()); // the page reloaded
    // The peer counts requests over both connections, so each property must have been registered
    // twice.
    ASSERT_TRUE(peer.wait_for_requests(2 * std::size(OBSERVED_PROPERTIES)));
    // The peer notices the closed connection a little later, so this polls for up to about one
    // second.
    for (int i = 0; i < 100 && peer.connections_open() != 1; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(peer.connections_accepted(), 2);
    EXPECT_EQ(peer.connections_open(), 1);
    peer.send_raw("{\"event\":\"seek\"}\n{\"event\":\"playback-restart\"}\n");
    ASSERT_TRUE(events.wait_for("mpv-playback-restart"));
    EXPECT_EQ(events.named("mpv-seek").size(), 1u);
    // The connection closed on purpose reported no loss.
    EXPECT_TRUE(events.named("mpv-error").empty());
}

TEST_F(IpcChannelTest, WritesToAClosedPeerNeverRaiseSigpipe)
{
    FakeMpvPeer peer(socket);
    ASSERT_TRUE(connect());
    peer.close_connections();
    ASSERT_TRUE(events.wait_for("mpv-error"));
    // SIGPIPE's default action would end the test program here.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(sidecar_ipc_request(state, "get_property", { "pause" }));
}

}
}
