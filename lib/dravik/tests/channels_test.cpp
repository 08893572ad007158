/*
 * Tests the connection and heartbeat channels, the dispatch of received messages and the read
 * time-out without a network. A client is built over a scripted stream whose shared state the test
 * keeps: what the client writes is decoded back from it, and what the client reads is queued in it
 * beforehand. Dispatch results are turned into short texts, so that values and failures can be
 * compared in one table.
 */
#include "dravik/device_client.h"

#include "cast_channel.pb.h"
#include "scripted_stream.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

using testing::frame_of;
using testing::ScriptedStream;

// The test and the stream inside the client own the shared state together, so it can be inspected
// after the stream has been moved away. It has to be declared before the client, whose initializer
// uses it.
struct Client {
    std::shared_ptr<ScriptedStream::Shared> shared = std::make_shared<ScriptedStream::Shared>();
    CastDeviceClient client = cast_device_new(std::make_unique<ScriptedStream>(shared));

    // Every frame written so far, decoded.
    std::vector<pb::CastMessage> sent() const
    {
        std::vector<pb::CastMessage> out;
        // A view into the written bytes, valid as long as nothing is sent while it is walked.
        std::string_view rest = shared->written;
        // A frame is a 4-byte length followed by that many bytes of record: a length of 10 takes
        // 14 bytes off the front. The walk relies on whole frames, as the length is not compared
        // with what is left.
        while (rest.size() >= 4) {
            std::uint8_t prefix[4];
            std::copy_n(rest.begin(), 4, prefix);
            std::uint32_t length = read_frame_length(prefix);
            pb::CastMessage record;
            EXPECT_TRUE(record.ParseFromArray(rest.data() + 4, static_cast<int>(length)));
            out.push_back(record);
            rest.remove_prefix(4 + length);
        }
        return out;
    }
};

TEST(Channels, SendsTheFourPayloadsFromSenderZero)
{
    Client c;
    ASSERT_TRUE(c.client.connection.send_connect("receiver-0"));
    ASSERT_TRUE(c.client.connection.send_connect_to_transport("web-5"));
    ASSERT_TRUE(c.client.connection.send_close("receiver-0"));
    // An empty destination is sent as given rather than replaced by a default; the loop below also
    // checks that the field is present.
    ASSERT_TRUE(c.client.connection.send_connect(""));
    ASSERT_TRUE(c.client.heartbeat.send_ping());
    ASSERT_TRUE(c.client.heartbeat.send_pong());
    struct Expected {
        const char* ns;
        const char* destination;
        const char* payload;
    };
    const Expected expected[] = {
        { "urn:x-cast:com.google.cast.tp.connection", "receiver-0", R"({"type":"CONNECT","userAgent":"Dravik"})" },
        { "urn:x-cast:com.google.cast.tp.connection", "web-5", R"({"type":"CONNECT","userAgent":"Dravik"})" },
        { "urn:x-cast:com.google.cast.tp.connection", "receiver-0", R"({"type":"CLOSE","userAgent":"Dravik"})" },
        { "urn:x-cast:com.google.cast.tp.connection", "", R"({"type":"CONNECT","userAgent":"Dravik"})" },
        { "urn:x-cast:com.google.cast.tp.heartbeat", "receiver-0", R"({"type":"PING"})" },
        { "urn:x-cast:com.google.cast.tp.heartbeat", "receiver-0", R"({"type":"PONG"})" },
    };
    auto sent = c.sent();
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(sent.size(), std::size(expected));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].namespace_(), expected[i].ns);
        EXPECT_EQ(sent[i].source_id(), "sender-0");
        // An empty string and an absent field read the same through destination_id(), so presence
        // needs its own check.
        EXPECT_TRUE(sent[i].has_destination_id());
        EXPECT_EQ(sent[i].destination_id(), expected[i].destination);
        EXPECT_EQ(sent[i].payload_utf8(), expected[i].payload);
    }
}

// Turns a dispatched message into a short text for the table. A message that is neither connection
// nor heartbeat is taken to be an undecoded CastMessage; std::get throws if it is something else,
// so decoded media or receiver messages would need a branch here.
std::string describe(const ChannelMessage& message)
{
    // Prints the type and the whole value, so a row shows that an unknown message keeps its
    // content. A type that is missing or not a string shows up as empty text.
    auto other = [](const OtherMessage& o) { return "Other(" + o.type + ", " + o.value.dump() + ")"; };
    if (const auto* connection = std::get_if<ConnectionMessage>(&message)) {
        if (std::holds_alternative<connection::Connect>(*connection))
            return "Connect";
        if (std::holds_alternative<connection::Close>(*connection))
            return "Close";
        return "connection " + other(std::get<OtherMessage>(*connection));
    }
    if (const auto* beat = std::get_if<HeartbeatMessage>(&message)) {
        if (std::holds_alternative<heartbeat::Ping>(*beat))
            return "Ping";
        if (std::holds_alternative<heartbeat::Pong>(*beat))
            return "Pong";
        return "heartbeat " + other(std::get<OtherMessage>(*beat));
    }
    return "undecoded " + std::get<CastMessage>(message).namespace_;
}

TEST(Channels, DispatchDecodesByExactNamespaceAndType)
{
    const std::string connection = "urn:x-cast:com.google.cast.tp.connection";
    const std::string heartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
    struct Case {
        std::string ns;
        std::variant<std::string, Bytes> payload;
        std::string expected;
    };
    // Types and namespaces match exactly: a changed case or a trailing space is enough to miss. Of
    // two "type" keys the last wins. White space around the JSON is accepted, other trailing text
    // is not. Bytes are refused in the two known namespaces, even when empty, but pass undecoded
    // in an unknown one.
    std::vector<Case> cases = {
        { connection, R"({"type":"CONNECT"})", "Connect" },
        { connection, R"({"type":"CLOSE","reasonCode":1})", "Close" },
        { connection, R"({"type":"close"})", R"(connection Other(close, {"type":"close"}))" },
        { connection, "{}", "connection Other(, {})" },
        { connection, "[1]", "connection Other(, [1])" },
        { connection, R"({"type":5})", R"(connection Other(, {"type":5}))" },
        { connection, R"({"type":""})", R"(connection Other(, {"type":""}))" },
        { heartbeat, R"({"type":"PING"})", "Ping" },
        { heartbeat, R"({"type":"PONG"})", "Pong" },
        { heartbeat, R"({"type":"PING "})", R"(heartbeat Other(PING , {"type":"PING "}))" },
        { heartbeat, R"({"type":"PING","type":"PONG"})", "Pong" },
        { heartbeat, " {\"type\":\"PING\"}\n", "Ping" },
        { heartbeat, "{", "Serialization(" },
        { heartbeat, "", "Serialization(" },
        { heartbeat, R"({"type":"PING"} x)", "Serialization(" },
        { heartbeat, Bytes { 1, 2 }, "Internal(\"Binary payload is not supported!\")" },
        { connection, Bytes {}, "Internal(\"Binary payload is not supported!\")" },
        { "urn:x-cast:com.google.cast.media ", R"({"type":"PING"})", "undecoded urn:x-cast:com.google.cast.media " },
        { "URN:X-CAST:COM.GOOGLE.CAST.TP.HEARTBEAT", R"({"type":"PING"})",
            "undecoded URN:X-CAST:COM.GOOGLE.CAST.TP.HEARTBEAT" },
        { "urn:x-cast:com.example", Bytes { 9 }, "undecoded urn:x-cast:com.example" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ns + " " + (std::holds_alternative<std::string>(c.payload) ? std::get<std::string>(c.payload) : "bytes"));
        Client client;
        auto dispatched = cast_device_dispatch(client.client, { c.ns, "any-sender", "sender-0", c.payload });
        std::string got = dispatched ? describe(dispatched.value()) : dispatched.error().text();
        // Compares the beginning alone, because the reader's own wording follows "Serialization(".
        // For the other rows this means that extra text at the end would go unnoticed.
        EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
    }
}

TEST(Channels, ReceiveServesQueuedMessagesAndSkipsTimeOuts)
{
    Client c;
    // Three reads in order: a time-out, a frame with a binary payload and a proper PING.
    c.shared->script = { ScriptedStream::Timeout {},
        frame_of({ "urn:x-cast:com.google.cast.tp.heartbeat", "receiver-0", "sender-0", Bytes { 1 } }),
        frame_of({ "urn:x-cast:com.google.cast.tp.heartbeat", "receiver-0", "sender-0", std::string(R"({"type":"PING"})") }) };
    auto idle = cast_device_receive(c.client);
    ASSERT_TRUE(idle);
    // A time-out is a success without a value, which is how callers tell an idle link from a
    // broken one.
    EXPECT_FALSE(idle.value().has_value());
    // The refused frame is used up by this call, so the next receive goes on to the PING instead
    // of failing again.
    auto binary = cast_device_receive(c.client);
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().text(), "Internal(\"Binary payload is not supported!\")");
    auto ping = cast_device_receive(c.client);
    ASSERT_TRUE(ping && ping.value());
    EXPECT_EQ(describe(*ping.value()), "Ping");
}

TEST(Channels, ReadTimeoutReachesTheStream)
{
    Client c;
    // The result is an optional error, so false means that the time-out was set.
    ASSERT_FALSE(cast_device_set_read_timeout(c.client, std::chrono::milliseconds(200)));
    EXPECT_EQ(c.shared->read_timeout, std::chrono::milliseconds(200));
    ASSERT_FALSE(cast_device_set_read_timeout(c.client, std::nullopt));
    // No value must reach the stream as no value, not as a duration of zero.
    EXPECT_FALSE(c.shared->read_timeout);
}

}
}
