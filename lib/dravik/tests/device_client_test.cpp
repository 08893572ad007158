/*
 * Runs the device client over real sockets and TLS against a fake device on the loopback address.
 * The tests cover connecting, the handshake and its failures, messages in both directions, and
 * what a receive gives when the device pauses, breaks the link or sends bad data. An idle read is
 * a success without a value, so tests that wait for a message poll through next_message or a loop
 * of their own. Several checks rely on frames keeping their order on one connection.
 */
#include "dravik/device_client.h"

#include "dravik/tls_stream.h"
#include "fakes/fake_cast_device.h"
#include "fakes/loopback_listener.h"
#include "fakes/socket_util.h"
#include "namespaces.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <sys/socket.h>

#include <thread>

namespace dravik {
namespace {

using kemra::fakes::FakeCastDevice;
using kemra::fakes::FakeCastDeviceOptions;
using kemra::fakes::FakeCastFrame;
using kemra::fakes::FakeCertificate;
using kemra::fakes::fake_reply;
using namespace std::chrono_literals;

// The default of 50 ms lets a receive on a quiet link come back as an idle turn. Tests that wait
// for a reply pass no time-out instead.
CastDeviceClient connect_to(const FakeCastDevice& device, std::optional<std::chrono::milliseconds> timeout = 50ms)
{
    auto client = cast_device_connect_unverified("127.0.0.1", device.port(), timeout);
    EXPECT_TRUE(client) << client.error().text();
    return client.release_value();
}

// Receives until something other than an idle turn comes, at most `turns` times.
Result<std::optional<ChannelMessage>> next_message(CastDeviceClient& client, int turns = 200)
{
    // With the 50 ms time-out of connect_to, 200 idle turns take about ten seconds. After that the
    // idle result itself is returned, so callers check both the result and the optional inside it.
    for (int i = 0;; ++i) {
        auto received = cast_device_receive(client);
        if (!received || received.value() || i == turns)
            return received;
    }
}

TEST(DeviceClient, AcceptsEveryDeviceCertificateAndSendsNoNameForAnAddress)
{
    // Expired dates and a foreign name must not stop the connection. What is compared instead is
    // the key hash, which has to match the one the device reports for itself.
    for (auto certificate :
        { FakeCertificate::SelfSignedRsa, FakeCertificate::SelfSignedEc, FakeCertificate::Expired, FakeCertificate::OtherName }) {
        SCOPED_TRACE(static_cast<int>(certificate));
        FakeCastDevice device({ .certificate = certificate });
        CastDeviceClient client = connect_to(device);
        EXPECT_EQ(client.peer_key_sha256, device.key_sha256());
        // The host was given as an address, so the hello must carry no server name.
        EXPECT_EQ(device.server_name(), "");
        EXPECT_EQ(device.protocol(), "TLSv1.3");
    }
}

TEST(DeviceClient, SendsTheDnsNameAndSpeaksTlsOneTwo)
{
    // Capping the device at TLS 1.2 forces the client below the 1.3 it otherwise negotiates.
    FakeCastDevice device({ .max_tls_version = TLS1_2_VERSION });
    auto client = cast_device_connect_unverified("localhost", device.port(), 50ms);
    ASSERT_TRUE(client) << client.error().text();
    EXPECT_EQ(device.server_name(), "localhost");
    EXPECT_EQ(device.protocol(), "TLSv1.2");
}

TEST(DeviceClient, ConnectFailures)
{
    std::uint16_t silent_port = 0;
    // Listens without accepting. The system completes TCP connections for it, so a client gets
    // through connect and then waits in the handshake. The descriptor is kept in a variable to
    // hold the port open during the cases.
    kemra::fakes::Fd silent = kemra::fakes::listen_loopback(silent_port);
    std::uint16_t closed_port = 0;
    // The returned descriptor is dropped at once, which closes the socket; the port number stays
    // behind as one where nobody listens.
    kemra::fakes::listen_loopback(closed_port);

    struct Case {
        std::string host;
        std::uint16_t port;
        std::string text;
    };
    // 127.1 is a short form that the system's resolver reads as 127.0.0.1. Names under .invalid
    // are reserved not to exist, and their row checks just "Io(" because the resolver's wording
    // varies.
    const Case cases[] = {
        // Resolved and connected first, then refused as a server name.
        { "127.1", silent_port, "Dns(invalid dns name)" },
        { "no-such-device.invalid", silent_port, "Io(" },
        { "127.0.0.1", closed_port, "Io(ConnectionRefused: Connection refused (os error 111))" },
        // Accepts TCP, never answers the handshake.
        { "127.0.0.1", silent_port, "Timeout(\"TLS handshake unfinished after 100 ms\")" },
    };
    ConnectOptions options;
    // Appears again in the expected text of the last case, so the two have to change together.
    options.handshake_timeout = 100ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        auto client = cast_device_connect_unverified(c.host, c.port, 50ms, options);
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error().text().rfind(c.text, 0), 0u) << client.error().text();
    }
}

TEST(DeviceClient, TheHandshakeTimeOutBoundsTheWholeHandshake)
{
    // Takes the client's hello, then begins a 16 KiB handshake record and
    // sends it a byte at a time: every read of the handshake gets something,
    // and the record is far from whole when the device gives up and leaves.
    kemra::fakes::LoopbackListener trickling([](kemra::fakes::Fd connection) {
        char hello[4096];
        if (::recv(connection.get(), hello, sizeof hello, 0) <= 0)
            return;
        // The length is given explicitly because the header ends in a zero byte, which would
        // otherwise be cut off. The last two bytes are the record length: 0x4000 is 16384.
        if (!kemra::fakes::send_all(connection.get(), std::string("\x16\x03\x03\x40\x00", 5)))
            return;
        // 300 bytes at 10 ms apart take at least three seconds and leave the record far from its
        // 16384 bytes. A time-out that began anew with every read would still be waiting when the
        // client's 200 ms are over.
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(10ms);
            if (!kemra::fakes::send_all(connection.get(), std::string(1, '\0')))
                return;
        }
    });
    ConnectOptions options;
    options.handshake_timeout = 200ms;
    auto client = cast_device_connect_unverified("127.0.0.1", trickling.port(), 50ms, options);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().variant(), CastError::Variant::Timeout);
    EXPECT_EQ(client.error().text(), "Timeout(\"TLS handshake unfinished after 200 ms\")");
}

TEST(DeviceClient, FramesThatAreNoReplyDoNotFailTheRequestInFlight)
{
    FakeCastDevice device;
    device.on(RECEIVER, "GET_STATUS", [](const FakeCastFrame& request, const nlohmann::json&) {
        nlohmann::json status = { { "type", "RECEIVER_STATUS" },
            { "status", { { "applications", nlohmann::json::array() }, { "volume", { { "level", 0.5 }, { "muted", false } } } } } };
        return std::vector { fake_reply(request, status) };
    });
    // No read time-out, so the request waits for its reply as long as the reply deadline allows.
    CastDeviceClient client = connect_to(device, std::nullopt);
    // An empty frame, a record that does not decode and a message of another
    // namespace come before the reply.
    device.send_raw(std::string(4, '\0'));
    // Seven bytes: a length of 3 and three bytes that are no valid record. The explicit size keeps
    // the leading zeros in the string.
    device.send_raw(std::string("\x00\x00\x00\x03\x0f\x01\x02", 7));
    device.send({ "urn:x-cast:com.example.custom", "app-1", "sender-0", std::string(R"({"hello":1})") });
    // Makes sure the three frames have left before the request goes out, so they reach the client
    // ahead of the reply.
    ASSERT_TRUE(device.wait_sent());

    auto status = client.receiver.receiver_get_status();
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(status.value().volume.level, 0.5f);
    // One message is left: the empty frame and the broken record were dropped, while the message
    // of the other namespace was put aside for a later receive.
    ASSERT_EQ(client.message_manager->queued(), 1u);
    EXPECT_EQ(client.message_manager->receive_message().value().namespace_, "urn:x-cast:com.example.custom");
}

TEST(DeviceClient, TalksConnectPingAndAnswersTheDevicesPings)
{
    FakeCastDevice device;
    CastDeviceClient client = connect_to(device);

    // Nothing to read: an idle turn, not an error.
    auto idle = cast_device_receive(client);
    ASSERT_TRUE(idle) << idle.error().text();
    EXPECT_FALSE(idle.value());

    ASSERT_TRUE(client.connection.send_connect("receiver-0"));
    ASSERT_TRUE(client.heartbeat.send_ping());
    // The fake device answers the client's PING by itself; idle turns before the answer are
    // skipped.
    auto pong = next_message(client);
    ASSERT_TRUE(pong && pong.value());
    EXPECT_TRUE(std::holds_alternative<heartbeat::Pong>(std::get<HeartbeatMessage>(*pong.value())));

    device.send_ping();
    // Sent after the PING on the same connection, so the receives below can expect this order.
    device.send({ "urn:x-cast:com.example.custom", "app-1", "sender-0", std::string(R"({"hello":1})") });
    auto ping = next_message(client);
    ASSERT_TRUE(ping && ping.value());
    EXPECT_TRUE(std::holds_alternative<heartbeat::Ping>(std::get<HeartbeatMessage>(*ping.value())));
    ASSERT_TRUE(client.heartbeat.send_pong());
    auto custom = next_message(client);
    ASSERT_TRUE(custom && custom.value());
    const auto& undecoded = std::get<CastMessage>(*custom.value());
    EXPECT_EQ(undecoded.source_id, "app-1");
    EXPECT_EQ(undecoded.text(), R"({"hello":1})");

    // A send returns before the device has read the frame, so the test waits for the third one
    // before it looks at the list by index.
    ASSERT_TRUE(device.wait_received(3));
    auto received = device.received();
    EXPECT_EQ(received[0].namespace_, CONNECTION);
    EXPECT_EQ(received[0].text(), R"({"type":"CONNECT","userAgent":"Dravik"})");
    EXPECT_EQ(received[1].text(), R"({"type":"PING"})");
    EXPECT_EQ(received[2].text(), R"({"type":"PONG"})");
    EXPECT_EQ(received[2].destination_id, "receiver-0");
}

TEST(DeviceClient, HalfAFrameThenAPauseCompletesOnALaterReceive)
{
    FakeCastDevice device;
    CastDeviceClient client = connect_to(device, 20ms);
    FakeCastFrame ping { HEARTBEAT, "receiver-0", "sender-0", std::string(R"({"type":"PING"})") };
    // The pause of 200 ms is ten times the read time-out, so several receives come back idle in
    // the middle of the frame. The part already read has to be kept across them, or the rest would
    // be taken for the start of a new frame.
    device.send_split(ping, 30, 200ms);
    // A second whole frame shows that the reader stands at the right byte once the split one is
    // complete.
    device.send(ping);
    int idle_turns = 0;
    for (int got = 0; got < 2;) {
        auto received = cast_device_receive(client);
        ASSERT_TRUE(received) << received.error().text();
        if (!received.value()) {
            // 500 idle turns of 20 ms bound the wait to about ten seconds.
            ASSERT_LT(++idle_turns, 500);
            continue;
        }
        EXPECT_TRUE(std::holds_alternative<heartbeat::Ping>(std::get<HeartbeatMessage>(*received.value())));
        ++got;
    }
    // Without an idle turn the frame would have arrived in one go and the test would have shown
    // nothing.
    EXPECT_GT(idle_turns, 0);
}

TEST(DeviceClient, DeviceFaults)
{
    struct Case {
        const char* name;
        std::function<void(FakeCastDevice&)> fault;
        std::string text;
    };
    // The texts are beginnings, compared as prefixes. An orderly close and a reset must stay
    // distinct errors, and 1u << 20 is the 1048576 named in the oversize row.
    const Case cases[] = {
        { "close", [](FakeCastDevice& d) { d.close(); }, "Io(UnexpectedEof: end of stream)" },
        { "reset", [](FakeCastDevice& d) { d.reset(); }, "Io(ConnectionReset: Connection reset by peer (os error 104))" },
        { "oversize length", [](FakeCastDevice& d) { d.send_oversize_length(1u << 20); }, "Io(InvalidData: frame of 1048576" },
        { "binary payload",
            [](FakeCastDevice& d) { d.send({ HEARTBEAT, "receiver-0", "sender-0", std::vector<std::uint8_t> { 1, 2 } }); },
            "Internal(\"Binary payload is not supported!\")" },
        { "invalid JSON", [](FakeCastDevice& d) { d.send({ CONNECTION, "receiver-0", "sender-0", std::string("{nope") }); },
            "Serialization(" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCastDevice device;
        // The fault comes after the handshake, so what is tested is the receive and not the
        // connect.
        CastDeviceClient client = connect_to(device);
        c.fault(device);
        // The fault may take a moment to arrive, so idle turns before it are passed over.
        auto received = next_message(client);
        ASSERT_FALSE(received);
        EXPECT_EQ(received.error().text().rfind(c.text, 0), 0u) << received.error().text();
    }
}

TEST(DeviceClient, ReadTimeoutOfZeroIsRefused)
{
    FakeCastDevice device;
    CastDeviceClient client = connect_to(device);
    // For the socket option a zero duration means waiting without limit, the opposite of what a
    // caller would expect, so it is refused.
    auto refused = cast_device_set_read_timeout(client, 0ms);
    // Here a value is the expected result, as the returned optional holds the error.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, IoKind::InvalidInput);
    // A refusal leaves the client usable: the smallest whole millisecond is accepted right
    // afterwards.
    EXPECT_FALSE(cast_device_set_read_timeout(client, 1ms));
}

}
}
