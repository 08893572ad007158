// A whole cast session against the fake device over TLS: launch the default
// media receiver, load a stream, control it and the volume, stop, while the
// device pings and reports on its own.
#include "dravik/device_client.h"

#include "fakes/fake_cast_device.h"
#include "namespaces.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

using kemra::fakes::fake_reply;
using kemra::fakes::FakeCastDevice;
using kemra::fakes::FakeCastFrame;
using nlohmann::json;
using namespace std::chrono_literals;

// The fake device just echoes this address in its media status; the test compares it with the
// content id that comes back.
const std::string HLS = "http://127.0.0.1:8080/live/mono.m3u8";

// The device side of a default media receiver.
struct FakeReceiverApp {
    // SET_VOLUME changes this key by key, so setting one of the two leaves the other as it was.
    json volume { { "level", 0.5 }, { "muted", false } };
    bool running { false };
    std::string player_state { "IDLE" };
    double current_time { 0 };

    // Built anew from the fields for each reply, so the answer to a request shows the state after
    // that request's change.
    json receiver_status() const
    {
        // Stays an empty array while no app runs, which is the state before LAUNCH and after STOP.
        json apps = json::array();
        if (running)
            apps.push_back({ { "appId", "CC1AD845" }, { "sessionId", "session-1" }, { "transportId", "web-1" },
                { "displayName", "Default Media Receiver" }, { "statusText", "Ready" },
                { "namespaces", json::array({ { { "name", MEDIA } } }) } });
        return { { "type", "RECEIVER_STATUS" }, { "status", { { "applications", apps }, { "volume", volume } } } };
    }
    // No request id is put in here. The LOAD handler sends this object as it stands for the
    // device's own report, and the test later knows that report by its request_id of 0.
    json media_status() const
    {
        return { { "type", "MEDIA_STATUS" },
            { "status",
                json::array({ { { "mediaSessionId", 1 }, { "playbackRate", 1 }, { "playerState", player_state },
                    { "currentTime", current_time }, { "supportedMediaCommands", 15 },
                    { "media", { { "contentId", HLS }, { "streamType", "LIVE" }, { "contentType", "application/x-mpegURL" } } } } }) } };
    }

    // Registers one handler per request type. The handlers keep a pointer to this object, so it
    // has to stay at its address while requests can arrive.
    void serve(FakeCastDevice& device)
    {
        // Wraps a state change into a handler: the change runs first and the status is built after
        // it, so the reply already shows the new state. GET_STATUS passes an empty change.
        auto receiver = [this](auto change) {
            return [this, change](const FakeCastFrame& request, const json& payload) {
                change(payload);
                return std::vector { fake_reply(request, receiver_status()) };
            };
        };
        device.on(RECEIVER, "LAUNCH", receiver([this](const json&) { running = true; }));
        device.on(RECEIVER, "GET_STATUS", receiver([](const json&) { }));
        // A null field means "leave as it is": a request with level null and muted true keeps a
        // level of 0.75. Both keys have to be present in the request, because operator[] on a
        // const json must not be asked for a missing key.
        device.on(RECEIVER, "SET_VOLUME", receiver([this](const json& payload) {
            for (const char* key : { "level", "muted" }) {
                if (!payload["volume"][key].is_null())
                    volume[key] = payload["volume"][key];
            }
        }));
        device.on(RECEIVER, "STOP", receiver([this](const json&) { running = false; }));

        // Answers with three frames, the reply last. The client has to pass over the status report
        // and the PING while it waits, and keep them for a later receive.
        device.on(MEDIA, "LOAD", [this](const FakeCastFrame& request, const json&) {
            player_state = "PLAYING";
            json unsolicited = media_status();
            // A different content id makes a mix-up visible: a client that took this report for
            // its reply would fail the test's check of the loaded content id.
            unsolicited["status"][0]["media"]["contentId"] = "something-else";
            // The device reports on its own and pings before it answers.
            return std::vector { FakeCastFrame { MEDIA, "web-1", "*", unsolicited.dump() },
                FakeCastFrame { HEARTBEAT_NAMESPACE.data(), "receiver-0", "sender-0", std::string(R"({"type":"PING"})") },
                fake_reply(request, media_status()) };
        });
        // Builds a handler that moves the player to a fixed state. The position changes just when
        // the request carries a numeric currentTime, so the 30 seconds set by SEEK outlast the
        // requests after it.
        auto command = [this](std::string state) {
            return [this, state](const FakeCastFrame& request, const json& payload) {
                player_state = state;
                if (payload.contains("currentTime") && payload["currentTime"].is_number())
                    current_time = payload["currentTime"];
                return std::vector { fake_reply(request, media_status()) };
            };
        };
        device.on(MEDIA, "PLAY", command("PLAYING"));
        device.on(MEDIA, "PAUSE", command("PAUSED"));
        // Replies PAUSED because the test seeks right after pausing and asks for no resume state.
        device.on(MEDIA, "SEEK", command("PAUSED"));
        device.on(MEDIA, "STOP", command("IDLE"));
        // Polling sets IDLE rather than reporting the current state, which fits the test because
        // it polls after STOP.
        device.on(MEDIA, "GET_STATUS", command("IDLE"));
    }
};

// Runs a request with reads waiting as long as the device takes, as the
// session thread does, and puts the polling time-out back afterwards.
template <typename Call>
auto waiting(CastDeviceClient& client, Call call)
{
    // The setter returns an error or nothing, so false means success. With no read time-out, a
    // slow reply is not cut short by an idle read.
    EXPECT_FALSE(cast_device_set_read_timeout(client, std::nullopt));
    auto result = call();
    EXPECT_FALSE(cast_device_set_read_timeout(client, 50ms));
    return result;
}

TEST(CastSession, LaunchLoadControlAndStop)
{
    // A ping every 30 ms makes it likely that heartbeats land between a request and its reply.
    FakeCastDevice device({ .ping_interval = 30ms });
    FakeReceiverApp app;
    app.serve(device);

    auto connected = cast_device_connect_unverified("127.0.0.1", device.port(), 50ms);
    ASSERT_TRUE(connected) << connected.error().text();
    CastDeviceClient client = connected.release_value();
    // The connection to the receiver itself comes first. The one to the app has to wait for the
    // launch reply, since that is where its transport id comes from.
    ASSERT_TRUE(client.connection.send_connect("receiver-0"));
    ASSERT_TRUE(client.heartbeat.send_ping());

    auto launched = waiting(client, [&] { return client.receiver.receiver_launch_app(ReceiverApp::default_media_receiver()); });
    ASSERT_TRUE(launched) << launched.error().text();
    EXPECT_EQ(launched.value().transport_id, "web-1");
    EXPECT_EQ(launched.value().session_id, "session-1");
    ASSERT_TRUE(client.connection.send_connect_to_transport(launched.value().transport_id));

    Media stream { HLS, MediaStreamType::LIVE, "application/x-mpegURL",
        GenericMetadata { "News at Nine", "Channel Five", {}, std::nullopt }, std::nullopt };
    auto loaded = waiting(client, [&] { return client.media.media_load("web-1", launched.value().session_id, stream); });
    ASSERT_TRUE(loaded) << loaded.error().text();
    ASSERT_EQ(loaded.value().size(), 1u);
    // The media requests below name this id; the step lambdas capture it by reference, so it has
    // to outlive them.
    std::int32_t session = loaded.value()[0].media_session_id;
    EXPECT_EQ(loaded.value()[0].media->content_id, HLS);

    struct Step {
        const char* name;
        std::function<Result<media::Status>()> call;
        PlayerState state;
    };
    // The order matters, as the steps share one player: seek expects PAUSED after the pause, and
    // stop leaves the player IDLE for the poll that follows.
    const Step steps[] = {
        { "play", [&] { return client.media.media_play("web-1", session); }, PlayerState::PLAYING },
        { "pause", [&] { return client.media.media_pause("web-1", session); }, PlayerState::PAUSED },
        { "seek", [&] { return client.media.media_seek("web-1", session, 30.0f, std::nullopt); }, PlayerState::PAUSED },
        { "stop", [&] { return client.media.media_stop("web-1", session); }, PlayerState::IDLE },
    };
    // The step name goes into the trace because the failure lines are the same for the four steps.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto status = waiting(client, step.call);
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_EQ(status.value().player_state, step.state);
    }
    auto polled = waiting(client, [&] { return client.media.media_get_status("web-1", session); });
    ASSERT_TRUE(polled) << polled.error().text();
    ASSERT_EQ(polled.value().size(), 1u);
    // Still the position set by the seek step. 30 has an exact float form, as has 0.75 below, so
    // plain equality is enough.
    EXPECT_EQ(polled.value()[0].current_time, 30.0f);

    auto volume = waiting(client, [&] { return client.receiver.receiver_set_volume_level(0.75f); });
    ASSERT_TRUE(volume) << volume.error().text();
    EXPECT_EQ(volume.value().level, 0.75f);
    auto muted = waiting(client, [&] { return client.receiver.receiver_set_muted(true); });
    ASSERT_TRUE(muted) << muted.error().text();
    EXPECT_EQ(muted.value().muted, true);
    // The second volume request sets the mute state alone, so the level from the first must still
    // be there.
    EXPECT_EQ(muted.value().level, 0.75f);
    auto receiver = waiting(client, [&] { return client.receiver.receiver_get_status(); });
    ASSERT_TRUE(receiver) << receiver.error().text();
    // Has to be asked before the stop request, which empties the application list.
    EXPECT_EQ(receiver.value().applications.size(), 1u);
    auto stopped = waiting(client, [&] { return client.receiver.receiver_stop_app(launched.value().session_id); });
    ASSERT_TRUE(stopped) << stopped.error().text();

    // What the waits put aside reaches the receive road: the device's own
    // status report and its pings, which are answered.
    bool saw_unsolicited = false;
    int pings = 0;
    // Drains the queue the requests left behind. While it holds something, a receive has a message
    // to give, so an idle turn here is a failure. The limit of 50 turns keeps the loop finite.
    for (int turn = 0; turn < 50 && client.message_manager->queued() > 0; ++turn) {
        auto received = cast_device_receive(client);
        ASSERT_TRUE(received && received.value()) << (received ? "idle" : received.error().text());
        if (auto* beat = std::get_if<HeartbeatMessage>(&*received.value()); beat && std::holds_alternative<heartbeat::Ping>(*beat)) {
            ++pings;
            ASSERT_TRUE(client.heartbeat.send_pong());
        }
        // A MediaMessage is itself a variant, so the type is looked up in two steps: first the
        // channel, then the message within it.
        if (auto* m = std::get_if<MediaMessage>(&*received.value())) {
            auto* status = std::get_if<media_message::MediaStatus>(m);
            saw_unsolicited = saw_unsolicited || (status && status->request_id == 0);
        }
    }
    EXPECT_TRUE(saw_unsolicited);
    EXPECT_GT(pings, 0);
    ASSERT_TRUE(client.connection.send_close("receiver-0"));

    // Waiting for one frame is enough, because the requests compared below have been answered and
    // so have reached the device. The CLOSE just sent may still be on its way and is not checked.
    ASSERT_TRUE(device.wait_received(1));
    std::vector<std::string> sent_types;
    for (const auto& frame : device.received()) {
        auto payload = frame.json();
        // Connection and heartbeat frames are left out of the list, as the number of pongs depends
        // on timing.
        if (frame.namespace_ == MEDIA || frame.namespace_ == RECEIVER)
            sent_types.push_back(payload["type"].get<std::string>());
        if (frame.namespace_ == MEDIA) {
            EXPECT_EQ(frame.destination_id, "web-1");
        }
        if (payload["type"] == "LOAD") {
            EXPECT_EQ(payload["media"]["metadata"]["title"], "News at Nine");
            EXPECT_EQ(payload["media"]["metadata"]["subtitle"], "Channel Five");
            EXPECT_EQ(payload["sessionId"], "session-1");
        }
    }
    // The repeated names come from two channels: the first STOP and GET_STATUS went to the media
    // app, the later GET_STATUS and the last STOP to the receiver. The two SET_VOLUME are the
    // level and the mute request.
    EXPECT_EQ(sent_types,
        (std::vector<std::string> { "LAUNCH", "LOAD", "PLAY", "PAUSE", "SEEK", "STOP", "GET_STATUS", "SET_VOLUME",
            "SET_VOLUME", "GET_STATUS", "STOP" }));
}

TEST(CastSession, LoadThatIsNeverAnsweredEndsAtTheDeadline)
{
    // No handler is registered for LOAD, so no reply comes. With a ping every 20 ms, traffic keeps
    // arriving during the 300 ms, which shows that unrelated messages do not push the deadline
    // back.
    FakeCastDevice device({ .ping_interval = 20ms });
    ConnectOptions options;
    options.message_manager.reply_deadline = 300ms;
    // Connected without a read time-out, so the reply deadline is what has to end the wait.
    auto connected = cast_device_connect_unverified("127.0.0.1", device.port(), std::nullopt, options);
    ASSERT_TRUE(connected) << connected.error().text();
    CastDeviceClient client = connected.release_value();
    Media stream { HLS, MediaStreamType::LIVE, "application/x-mpegURL", std::nullopt, std::nullopt };
    auto loaded = client.media.media_load("web-1", "session-1", stream);
    ASSERT_FALSE(loaded);
    // The number in the text is the deadline set in the options above; change both together.
    EXPECT_EQ(loaded.error().text(), "Timeout(\"no reply within 300 ms\")");
    // The pings that came meanwhile wait for the receive road.
    EXPECT_GT(client.message_manager->queued(), 0u);
}

}
}
