// Sessions against the fake receiver: connect, the loop's reads, heartbeat,
// status and reconnection, command execution and the hand-over.
#include "cast_test_support.h"

#include "cast/connect.h"
#include "cast/session.h"
#include "fakes/fake_cast_device.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kemra::cast {
namespace {

using fakes::FakeCastReceiver;
using nlohmann::json;
using testing::Outcome;
using testing::run;
using testing::StatusLog;

CastTimings fast(std::chrono::milliseconds heartbeat = 60ms)
{
    CastTimings timings;
    timings.command_wait = 10s;
    timings.read_timeout = 40ms;
    timings.heartbeat_interval = heartbeat;
    timings.idle_pause = 5ms;
    timings.failed_ping_pause = 10ms;
    timings.reply_deadline = 1s;
    timings.connect_timeout = 2s;
    timings.handover_wait = 20ms;
    return timings;
}

const command::LoadMedia MOVIE { "http://127.0.0.1/movie.mp4", "A Film", "VOD", "video/mp4" };

struct Session {
    FakeCastReceiver receiver;
    StatusLog statuses;
    std::unique_ptr<CastManager> manager;

    explicit Session(CastTimings timings = fast())
        : manager(std::make_unique<CastManager>(std::move(timings)))
    {
    }
    void connect(const std::string& name = "Living Room")
    {
        auto connected = cast_connect(*manager, "127.0.0.1", receiver.port(), name, statuses.sink());
        ASSERT_TRUE(connected) << connected.error().message;
    }
    std::string load(command::LoadMedia media = MOVIE) { return run(*manager, std::move(media)); }
    // A status poll that ran after everything so far.
    bool polled(const std::string& state)
    {
        auto after = statuses.size();
        return statuses.wait_for([&](const CastStatus& s) { return s.connected && s.player_state == state; }, after);
    }
    std::size_t count(const std::string& type) const
    {
        auto types = receiver.request_types();
        return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
    }
};

std::uint16_t refused_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Waits for the sender's CLOSE of the platform receiver; true when nothing came after it.
bool closed_last(const FakeCastReceiver& receiver)
{
    for (int turn = 0; turn < 1000; ++turn) {
        auto frames = receiver.device().received();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].namespace_ == fakes::FAKE_CONNECTION_NAMESPACE && frames[i].json()["type"] == "CLOSE")
                return i + 1 == frames.size() && frames[i].destination_id == "receiver-0";
        }
        receiver.device().wait_received(frames.size() + 1, 10ms);
    }
    return false;
}

TEST(CastSession, ConnectReportsAndTheFirstHeartbeatGoesAtOnce)
{
    Session s(fast(1h));
    s.connect();
    // The connection's own PING, then the loop's first one without waiting an interval.
    auto pings = [&] {
        std::size_t n = 0;
        for (const auto& frame : s.receiver.device().received())
            n += frame.json().value("type", "") == "PING";
        return n;
    };
    ASSERT_TRUE(s.statuses.wait_for([](const CastStatus& st) { return st.connected && st.player_state == "IDLE"; }, 1));
    EXPECT_EQ(pings(), 2u);
    auto first = s.statuses.all().front();
    EXPECT_EQ(first, CastStatus::connected_to("Living Room"));
    EXPECT_EQ(first.to_json(),
        json::parse(R"({"connected":true,"deviceName":"Living Room","playerState":"IDLE","currentTime":0,"duration":0,"volume":1.0,"muted":false})"));
    EXPECT_EQ(run(*s.manager, command::Play {}), "No media session");
}

TEST(CastSession, RefusedPortLeavesNoSession)
{
    CastManager manager(fast());
    StatusLog statuses;
    auto connected = cast_connect(manager, "127.0.0.1", refused_port(), "Den", statuses.sink());
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().message, "Failed to connect to Den: Io(ConnectionRefused: Connection refused (os error 111))");
    EXPECT_EQ(run(manager, command::Play {}), "No active cast session");
    EXPECT_TRUE(statuses.all().empty());
}

TEST(CastSession, ConnectThatIsNeverAcceptedEndsAtTheBound)
{
    // A listener that never accepts, its queue already full: further SYNs go
    // unanswered, as with a device that vanished from the network.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    CastTimings timings = fast();
    timings.connect_timeout = 300ms;
    CastManager manager(timings);
    StatusLog statuses;
    auto connected = cast_connect(manager, "127.0.0.1", ntohs(address.sin_port), "Attic", statuses.sink());
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().message, "Failed to connect to Attic: Io(TimedOut: Connection timed out (os error 110))");
    for (int fd : queued)
        ::close(fd);
    ::close(listener);
}

TEST(CastSession, StreamTypeFollowsTheSubtitle)
{
    struct Case {
        const char* subtitle;
        const char* stream_type;
    };
    for (auto [subtitle, stream_type] : { Case { "Live TV", "LIVE" }, Case { "VOD", "BUFFERED" },
             Case { "DVR Recording", "BUFFERED" }, Case { "", "BUFFERED" } }) {
        SCOPED_TRACE(subtitle);
        Session s;
        s.connect();
        ASSERT_EQ(s.load({ "http://127.0.0.1/x.m3u8", "News", subtitle, "application/x-mpegURL" }), "");
        json load;
        for (const auto& request : s.receiver.requests()) {
            if (request["type"] == "LOAD")
                load = request;
        }
        EXPECT_EQ(load["media"]["streamType"], stream_type);
        EXPECT_EQ(load["media"]["contentType"], "application/x-mpegURL");
        EXPECT_EQ(load["media"]["metadata"]["title"], "News");
        EXPECT_EQ(load["sessionId"], "session-1");
        EXPECT_EQ(run(*s.manager, command::Play {}), "");
    }
}

TEST(CastSession, WaysTheMediaSessionIsLost)
{
    struct Case {
        const char* name;
        std::function<void(Session&)> lose;
    };
    const Case cases[] = {
        { "device CLOSE",
            [](Session& s) {
                s.receiver.send_close();
                ASSERT_TRUE(s.receiver.device().wait_sent());
                ASSERT_TRUE(s.polled("IDLE"));
            } },
        { "empty status",
            [](Session& s) {
                s.receiver.set_media_status_empty(true);
                ASSERT_TRUE(s.polled("IDLE"));
            } },
        { "Stop", [](Session& s) { ASSERT_EQ(run(*s.manager, command::Stop {}), ""); } },
        { "load without entries",
            [](Session& s) {
                s.receiver.set_load_entries(false);
                ASSERT_EQ(s.load(), "");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.connect();
        ASSERT_EQ(s.load(), "");
        ASSERT_TRUE(s.polled("PLAYING"));
        c.lose(s);
        auto plays = s.count("PLAY");
        for (CastCommand::Body body : { CastCommand::Body { command::Play {} }, CastCommand::Body { command::Pause {} },
                 CastCommand::Body { command::Seek { 10 } }, CastCommand::Body { command::Stop {} } })
            EXPECT_EQ(run(*s.manager, body), "No media session");
        EXPECT_EQ(s.count("PLAY"), plays);
    }
}

TEST(CastSession, ControlsReachTheDevice)
{
    Session s;
    s.connect();
    ASSERT_EQ(s.load(), "");
    EXPECT_EQ(run(*s.manager, command::Pause {}), "");
    EXPECT_EQ(run(*s.manager, command::Seek { 90.5f }), "");
    ASSERT_TRUE(s.polled("PAUSED"));
    auto seek = s.receiver.requests();
    std::erase_if(seek, [](const json& r) { return r["type"] != "SEEK"; });
    ASSERT_EQ(seek.size(), 1u);
    EXPECT_EQ(seek[0]["currentTime"], 90.5);
    EXPECT_FALSE(seek[0].contains("resumeState") && !seek[0]["resumeState"].is_null());
    EXPECT_TRUE(s.statuses.wait_for([](const CastStatus& st) { return st.current_time == 90.5 && st.duration == 600; }));

    // Volume is passed on as the page sends it, unclamped, without media.
    for (float level : { 0.3f, 1.5f }) {
        EXPECT_EQ(run(*s.manager, command::SetVolume { level }), "");
        EXPECT_FLOAT_EQ(s.receiver.volume()["level"].get<float>(), level);
    }
}

TEST(CastSession, ToggleMuteFlipsWhatTheReceiverSays)
{
    struct Case {
        const char* name;
        bool muted_before;
        bool unreadable;
        bool sent;
    };
    for (auto c : { Case { "not muted", false, false, true }, Case { "muted", true, false, false },
             Case { "status unreadable", true, true, true } }) {
        SCOPED_TRACE(c.name);
        Session s;
        s.connect();
        if (c.muted_before) {
            ASSERT_EQ(run(*s.manager, command::ToggleMute {}), "");
        }
        s.receiver.set_receiver_status_unreadable(c.unreadable);
        ASSERT_EQ(run(*s.manager, command::ToggleMute {}), "");
        json last;
        for (const auto& request : s.receiver.requests()) {
            if (request["type"] == "SET_VOLUME")
                last = request;
        }
        EXPECT_EQ(last["volume"]["muted"], c.sent);
    }
}

TEST(CastSession, LaunchFailures)
{
    {
        SCOPED_TRACE("dropped link: one reconnection and one more launch");
        Session s;
        s.connect();
        s.receiver.drop_on_launch(1);
        ASSERT_EQ(s.load(), "");
        EXPECT_EQ(s.receiver.device().handshakes(), 2);
        EXPECT_EQ(s.count("LAUNCH"), 2u);
        EXPECT_EQ(run(*s.manager, command::Play {}), "");
    }
    {
        SCOPED_TRACE("refused by the receiver");
        Session s;
        s.connect();
        s.receiver.set_launch_error("NOT_ALLOWED");
        std::string error = s.load();
        EXPECT_EQ(error.rfind("Failed to launch media receiver: ", 0), 0u) << error;
        EXPECT_EQ(s.receiver.device().handshakes(), 1);
        EXPECT_EQ(run(*s.manager, command::Play {}), "No media session");
    }
}

TEST(CastSession, LaunchConnectionMarkers)
{
    struct Case {
        const char* text;
        bool retried;
    };
    for (auto c : { Case { "Io(ConnectionAborted: Software caused connection abort (os error 103))", true },
             Case { "Io(ConnectionReset: Connection reset by peer (os error 104))", true },
             Case { "Io(BrokenPipe: Broken pipe (os error 32))", true },
             Case { "Io(TimedOut: Connection timed out (os error 110))", true },
             Case { "Io(Other: An established connection was aborted (os error 10053))", true },
             Case { "Io(UnexpectedEof: peer closed connection without sending TLS close_notify)", true },
             Case { "Timeout(\"no reply within 20000 ms\")", false },
             Case { "Internal(\"Could not run NOT_ALLOWED\")", false } }) {
        EXPECT_EQ(is_launch_connection_failure(c.text), c.retried) << c.text;
    }
}

TEST(CastSession, FailedHeartbeatsReconnectOnTheFourth)
{
    struct Case {
        const char* name;
        bool loaded;
        std::function<void(FakeCastReceiver&)> fault;
    };
    const Case cases[] = {
        { "dropped link", false, [](FakeCastReceiver& r) { r.drop_tcp(); } },
        // Pings still go out; the status requests expire and count instead.
        { "silent device", false, [](FakeCastReceiver& r) { r.set_silent(true); } },
        { "silent device playing", true, [](FakeCastReceiver& r) { r.set_silent(true); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CastTimings timings = fast();
        timings.reply_deadline = 100ms;
        Session s(timings);
        s.connect();
        if (c.loaded) {
            ASSERT_EQ(s.load(), "");
        }
        ASSERT_TRUE(s.polled(c.loaded ? "PLAYING" : "IDLE"));
        kemra::testing::CapturedLog log({ "kemra::cast" });
        c.fault(s.receiver);
        ASSERT_TRUE(s.receiver.device().wait_handshakes(2));
        s.receiver.set_silent(false);
        ASSERT_TRUE(s.polled("IDLE"));
        std::string text = log.text();
        auto reconnecting = text.find("[Cast] Ping failed 4 times, trying reconnect...");
        ASSERT_NE(reconnecting, std::string::npos) << text;
        EXPECT_NE(text.find("[Cast] Reconnected successfully after ping failure", reconnecting), std::string::npos);
        for (const auto& status : s.statuses.all())
            EXPECT_TRUE(status.connected);
    }
}

TEST(CastSession, FloodKeepsTheLoopReading)
{
    CastTimings timings = fast(1h);
    timings.read_timeout = 250ms;
    Session s(timings);
    s.connect();
    ASSERT_TRUE(s.polled("IDLE"));
    s.receiver.flood(2ms);
    while (s.receiver.flood_sent() < 20)
        std::this_thread::sleep_for(1ms);
    Outcome volume;
    send_volume_command(*s.manager, 0.4f, volume.reply());
    EXPECT_EQ(volume.text(600ms), "pending");
    EXPECT_EQ(s.count("SET_VOLUME"), 0u);
    s.receiver.flood(std::nullopt);
    EXPECT_EQ(volume.text(), "");
    EXPECT_EQ(s.count("SET_VOLUME"), 1u);
}

TEST(CastSession, DisconnectStopsMediaAndAppThenCloses)
{
    struct Case {
        const char* name;
        bool loaded;
        bool silent;
        std::vector<std::string> sent;
    };
    for (const auto& c : { Case { "with media", true, false, { "STOP", "STOP" } }, Case { "no media", false, false, {} },
             Case { "device answers nothing", true, true, { "STOP", "STOP" } } }) {
        SCOPED_TRACE(c.name);
        Session s;
        s.connect();
        if (c.loaded) {
            ASSERT_EQ(s.load(), "");
        }
        auto before = s.receiver.requests().size();
        auto statuses = s.statuses.size();
        s.receiver.set_silent(c.silent);
        cast_disconnect(*s.manager, s.statuses.sink());
        EXPECT_EQ(run(*s.manager, command::Play {}), "No active cast session");
        // The caller's disconnected status, then the session's own when it has ended.
        auto disconnected = [](const CastStatus& st) { return st == CastStatus::disconnected(); };
        ASSERT_TRUE(s.statuses.wait_for(disconnected, statuses + 1));
        auto requests = s.receiver.requests();
        std::vector<std::string> sent;
        for (auto i = before; i < requests.size(); ++i) {
            if (requests[i]["type"] != "GET_STATUS")
                sent.push_back(requests[i]["type"]);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(closed_last(s.receiver));
    }
}

TEST(CastSession, ConnectingElsewhereHandsOver)
{
    FakeCastReceiver kitchen;
    Session s;
    s.connect("Living Room");
    ASSERT_EQ(s.load(), "");
    auto connected = cast_connect(*s.manager, "127.0.0.1", kitchen.port(), "Kitchen", s.statuses.sink());
    ASSERT_TRUE(connected) << connected.error().message;
    auto handed_over = s.statuses.size();

    ASSERT_TRUE(s.receiver.wait_request("STOP", 2));
    EXPECT_TRUE(closed_last(s.receiver));
    EXPECT_EQ(run(*s.manager, command::SetVolume { 0.2f }), "");
    EXPECT_FLOAT_EQ(kitchen.volume()["level"].get<float>(), 0.2f);
    EXPECT_EQ(s.count("SET_VOLUME"), 0u);

    s.manager.reset(); // waits for both session threads
    auto statuses = s.statuses.all();
    EXPECT_EQ(statuses[handed_over - 1], CastStatus::connected_to("Kitchen"));
    for (auto i = handed_over; i < statuses.size(); ++i)
        EXPECT_EQ(statuses[i].device_name, "Kitchen");
}

}
}

namespace kemra::cast {
namespace {

TEST(CastSession, DeviceKeysArePinnedOnFirstUse)
{
    kemra::testing::TempDir folder;
    auto pins_file = folder / "cast_devices.json";
    fakes::FakeCastReceiver den;
    fakes::FakeCastReceiver renewed({ .certificate = fakes::FakeCertificate::SelfSignedRsa });
    CastManager manager(fast(), pins_file);
    testing::StatusLog statuses;
    kemra::testing::CapturedLog log({ "kemra::cast" });
    auto pins = [&] { return json::parse(kemra::testing::read_text(pins_file)); };

    ASSERT_TRUE(cast_connect(manager, "127.0.0.1", den.port(), "Den", statuses.sink()));
    EXPECT_EQ(pins(), json({ { "Den", den.device().key_sha256() } }));
    struct stat info {};
    ASSERT_EQ(::stat(pins_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another key under the same name: a warning and the new pin, never a refusal.
    ASSERT_TRUE(cast_connect(manager, "127.0.0.1", renewed.port(), "Den", statuses.sink()));
    EXPECT_EQ(pins(), json({ { "Den", renewed.device().key_sha256() } }));
    EXPECT_NE(log.text().find("[Cast] The key of Den changed; pinned the new one"), std::string::npos);

    // A discovered device is pinned by its id at that address.
    {
        std::lock_guard lock(manager.devices.mutex);
        manager.devices.value = { { "Den-1._googlecast._tcp.local.", "Den", "127.0.0.1", den.port() } };
    }
    ASSERT_TRUE(cast_connect(manager, "127.0.0.1", den.port(), "Den", statuses.sink()));
    EXPECT_EQ(pins()["Den-1._googlecast._tcp.local."], den.device().key_sha256());
}

}
}
