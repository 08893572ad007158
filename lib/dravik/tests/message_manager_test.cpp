/*
 * Drives the message manager over a scripted stream, where each step is a piece of bytes, a read
 * time-out or a failure, so that frame cuts and link errors fall at chosen places. A fixture gives
 * the manager the stream and keeps a handle on the state they share, through which the tests see
 * written bytes, the read count and the read time-out. Plain receives and waits for a reply are
 * then mixed to show what each leaves behind: bytes of a partial frame, messages put aside, or a
 * connection given up.
 */
#include "dravik/message_manager.h"

#include "cast_channel.pb.h"
#include "scripted_stream.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dravik {
namespace {

using testing::frame_of;
using testing::ScriptedStream;
using Step = ScriptedStream::Step;

// The addresses run from receiver to sender, as for incoming messages; the tests tell messages
// apart by payload.
CastMessage message_with(const std::string& payload, const std::string& ns = "urn:test")
{
    return { ns, "receiver-0", "sender-0", payload };
}

// The manager owns the stream, so tests reach the stream's state through `shared`, which both
// sides hold.
struct Fixture {
    std::shared_ptr<ScriptedStream::Shared> shared = std::make_shared<ScriptedStream::Shared>();
    std::unique_ptr<MessageManager> manager;

    explicit Fixture(std::vector<Step> script, MessageManagerOptions options = {})
    {
        shared->script.assign(script.begin(), script.end());
        // Replaces any clock in the caller's options with the one in the shared state, so
        // deadlines do not depend on real time. The lambda holds its own shared pointer and
        // therefore does not refer back to the fixture.
        options.now = [shared = shared] { return shared->now; };
        manager = std::make_unique<MessageManager>(std::make_unique<ScriptedStream>(shared), options);
    }
};

// A reply test that takes the message whose payload is `wanted`.
std::function<ReplyVerdict<std::string>(const CastMessage&)> answer_is(const std::string& wanted)
{
    // `wanted` is captured by copy because the returned function can outlive the argument. The
    // return type is written out since the two returns have different types: a value ends the wait
    // successfully, NotTheAnswer lets it go on.
    return [wanted](const CastMessage& message) -> ReplyVerdict<std::string> {
        if (message.text() == wanted)
            return message.text();
        return NotTheAnswer {};
    };
}

TEST(MessageManager, HandsOutRequestIdsFromOne)
{
    Fixture f({});
    EXPECT_EQ(f.manager->next_request_id(), 1u);
    EXPECT_EQ(f.manager->next_request_id(), 2u);
    EXPECT_EQ(f.manager->next_request_id(), 3u);
}

TEST(MessageManager, SendWritesOneFrameOfTheEnvelope)
{
    Fixture f({});
    ASSERT_TRUE(f.manager->send_cast_message({ "ns", "sender-0", "receiver-0", std::string("{}") }));
    const std::string& written = f.shared->written;
    // Without four bytes the copy of the prefix below would run past the end.
    ASSERT_GE(written.size(), 4u);
    std::uint8_t prefix[4];
    std::copy_n(written.begin(), 4, prefix);
    ASSERT_EQ(read_frame_length(prefix), written.size() - 4);
    pb::CastMessage envelope;
    ASSERT_TRUE(envelope.ParseFromString(written.substr(4)));
    // Version and type are zero yet required, so they must be present for the parse above to
    // succeed; the optional fields must stay absent.
    EXPECT_EQ(envelope.protocol_version(), 0);
    EXPECT_EQ(envelope.payload_type(), 0);
    EXPECT_EQ(envelope.payload_utf8(), "{}");
    EXPECT_FALSE(envelope.has_payload_binary());
    EXPECT_FALSE(envelope.has_continued());
    EXPECT_FALSE(envelope.has_remaining_length());
}

TEST(MessageManager, ReadFailuresAndWhatTheyLeave)
{
    // Each is a 4-byte prefix and a 41-byte body, so cutting at 2 falls inside the prefix and
    // cutting at 10 or 11 inside the body.
    const std::string one = frame_of(message_with("one"));
    const std::string two = frame_of(message_with("two"));
    // Longer than one read asks for at first.
    const std::string long_text(20'000, 'p');
    const std::string long_frame = frame_of(message_with(long_text));
    struct Case {
        const char* name;
        std::vector<Step> script;
        // The outcome of each receive in turn: a payload, or an error text part.
        std::vector<std::string> outcomes;
    };
    // What matters is whether a failure strikes inside a frame. After an end of stream or a reset
    // there, the next receive reports ConnectionAborted, as the position in the byte stream is
    // lost. Between frames the same failures leave the manager usable. A time-out is harmless in
    // both places because the bytes already read are kept. A body that does not decode has been
    // consumed whole, so the following frame is still found. The refused length 00 01 00 01 is
    // 65537, one above the limit.
    std::vector<Case> cases = {
        { "end of stream after two prefix bytes", { one.substr(0, 2) },
            { "Io(UnexpectedEof: end of stream inside a frame)",
                "Io(ConnectionAborted: the connection was given up after a failed read)" } },
        { "end of stream inside the body", { one.substr(0, 10) },
            { "Io(UnexpectedEof: end of stream inside a frame)", "Io(ConnectionAborted" } },
        { "end of stream between frames", { one },
            { "one", "Io(UnexpectedEof: end of stream)", "Io(UnexpectedEof: end of stream)" } },
        { "time-outs inside frames keep them aligned",
            { one.substr(0, 2), ScriptedStream::Timeout {}, one.substr(2, 9), ScriptedStream::Timeout {}, one.substr(11),
                two },
            { "Io(WouldBlock", "Io(WouldBlock", "one", "two" } },
        { "frames sharing reads, one cut by a time-out",
            { one + two.substr(0, 5), ScriptedStream::Timeout {}, two.substr(5) + one },
            { "one", "Io(WouldBlock", "two", "one" } },
        { "a frame longer than the first read, between others",
            { one + long_frame.substr(0, 100), long_frame.substr(100) + two }, { "one", long_text, "two" } },
        { "a reset inside a frame gives the connection up",
            { one.substr(0, 6), ScriptedStream::Failure { ECONNRESET }, two },
            { "Io(ConnectionReset: Connection reset by peer (os error 104))", "Io(ConnectionAborted" } },
        { "a reset between frames leaves the framing intact", { ScriptedStream::Failure { ECONNRESET }, two },
            { "Io(ConnectionReset", "two" } },
        { "interrupted reads are repeated", { one.substr(0, 3), ScriptedStream::Failure { EINTR }, one.substr(3) },
            { "one" } },
        { "an empty frame fails the decode and consumes four bytes", { std::string(4, '\0'), two },
            { "Protobuf(message CastMessage is missing required fields)", "two" } },
        { "a frame keeps nothing of the one before", { one, std::string(4, '\0'), two },
            { "one", "Protobuf(message CastMessage is missing required fields)", "two" } },
        { "a length above 64 KiB is refused", { std::string("\x00\x01\x00\x01", 4) + std::string(100, 'x') },
            { "Io(InvalidData: frame of 65537 bytes is longer than the largest accepted (65536))",
                "Io(ConnectionAborted" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, as a connection given up or bytes left over would carry
        // into the next.
        Fixture f(c.script);
        for (const auto& expected : c.outcomes) {
            auto received = f.manager->receive_message();
            if (received)
                EXPECT_EQ(received.value().text(), expected);
            else
                EXPECT_EQ(received.error().text().rfind(expected, 0), 0u) << received.error().text();
        }
    }
}

TEST(MessageManager, OversizeLengthIsRefusedBeforeTheBodyIsRead)
{
    // The prefix announces 4294967295 bytes. The body is a separate step, so a single read proves
    // that it was not touched.
    Fixture f({ std::string("\xFF\xFF\xFF\xFF", 4), std::string(10, 'x') });
    EXPECT_FALSE(f.manager->receive_message());
    EXPECT_EQ(f.shared->reads, 1);
    auto send = f.manager->send_cast_message(message_with("{}"));
    ASSERT_FALSE(send);
    // The refusal closes the sending side too: a failed receive makes a later send fail.
    EXPECT_TRUE(send.error().is_io(IoKind::ConnectionAborted));
}

TEST(MessageManager, ReplyWaitPutsOtherMessagesAsideInArrivalOrder)
{
    Fixture f({ frame_of(message_with("x")), frame_of(message_with("answer-2")), frame_of(message_with("answer-1")),
        frame_of(message_with("answer-2")), frame_of(message_with("after")) });

    // "x" and the first "answer-2" arrive before the match and are put aside, which makes two; the
    // matched message itself is not queued.
    auto first = f.manager->receive_until_reply(answer_is("answer-1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), "answer-1");
    EXPECT_EQ(f.manager->queued(), 2u);

    // The answer put aside before this wait began is never offered to it.
    auto second = f.manager->receive_until_reply(answer_is("answer-2"));
    ASSERT_TRUE(second);
    // Still two: this wait was met by the fourth frame, fresh from the stream, and the older
    // "answer-2" stayed in the queue.
    EXPECT_EQ(f.manager->queued(), 2u);

    // A receive empties the queue before it reads the stream, so "after" comes last.
    for (const char* expected : { "x", "answer-2", "after" }) {
        auto received = f.manager->receive_message();
        ASSERT_TRUE(received);
        EXPECT_EQ(received.value().text(), expected);
    }
}

TEST(MessageManager, RefusalEndsTheWaitAndDropsItsMessage)
{
    Fixture f({ frame_of(message_with("x")), frame_of(message_with("no")), frame_of(message_with("later")) });
    auto refused = f.manager->receive_until_reply<std::string>(
        [](const CastMessage& message) -> ReplyVerdict<std::string> {
            // An error as the verdict ends the wait at once and is returned to the caller; the
            // message that caused it is used up and not queued.
            if (message.text() == "no")
                return CastError::internal("refused");
            return NotTheAnswer {};
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Internal(\"refused\")");
    // "x" was put aside before the refusal and survives it.
    EXPECT_EQ(f.manager->receive_message().value().text(), "x");
    EXPECT_EQ(f.manager->receive_message().value().text(), "later");
}

TEST(MessageManager, FullQueueDropsTheOldest)
{
    std::vector<Step> script;
    for (const char* payload : { "1", "2", "3", "4", "5", "answer" })
        script.push_back(frame_of(message_with(payload)));
    MessageManagerOptions options;
    // "1", "2" and "3" fill the queue, then "4" pushes out "1" and "5" pushes out "2". The answer
    // takes no place.
    options.queue_limit = 3;
    Fixture f(script, options);
    ASSERT_TRUE(f.manager->receive_until_reply(answer_is("answer")));
    for (const char* expected : { "3", "4", "5" })
        EXPECT_EQ(f.manager->receive_message().value().text(), expected);
}

TEST(MessageManager, ReplyWaitEndsAtTheDeadline)
{
    MessageManagerOptions options;
    options.reply_deadline = std::chrono::milliseconds(50);
    // The time-out step falls between "x" and the answer, so the wait ends with the answer still
    // unread.
    Fixture f({ frame_of(message_with("x")), ScriptedStream::Timeout {}, frame_of(message_with("late answer")) }, options);
    auto waited = f.manager->receive_until_reply(answer_is("late answer"));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().variant(), CastError::Variant::Timeout);
    EXPECT_EQ(waited.error().text(), "Timeout(\"no reply within 50 ms\")");
    // The caller's setting (no time-out) is back, and the late answer is an
    // ordinary message for a later receive.
    EXPECT_FALSE(f.shared->read_timeout.has_value());
    // The failed wait keeps what it had put aside, so "x" comes from the queue before the late
    // answer is read.
    EXPECT_EQ(f.manager->receive_message().value().text(), "x");
    EXPECT_EQ(f.manager->receive_message().value().text(), "late answer");
}

TEST(MessageManager, CallersShorterReadTimeoutEndsTheWaitFirstAsATimeOut)
{
    // A read time-out is told apart from the failures of the link.
    const std::string other = frame_of(message_with("x"));
    const std::string answer = frame_of(message_with("answer"));
    struct Case {
        const char* name;
        std::vector<Step> script;
        CastError::Variant variant;
        const char* text;
    };
    // Each script starts with a message to put aside and then stops the wait in its own way. A
    // read time-out becomes the Timeout variant, unlike a plain receive, which reports
    // Io(WouldBlock); a reset and an end of stream stay Io errors.
    const Case cases[] = {
        { "read time-out", { other, ScriptedStream::Timeout {}, answer }, CastError::Variant::Timeout,
            "Timeout(\"no reply within the read time-out of 200 ms\")" },
        { "reset", { other, ScriptedStream::Failure { ECONNRESET }, answer }, CastError::Variant::Io,
            "Io(ConnectionReset: Connection reset by peer (os error 104))" },
        { "end of stream", { other }, CastError::Variant::Io, "Io(UnexpectedEof: end of stream)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageManagerOptions options;
        options.reply_deadline = std::chrono::seconds(20);
        Fixture f(c.script, options);
        // The call returns an error or nothing, so false means success. At 200 ms the caller's
        // limit is far below the 20 s deadline and is the one named in the error.
        ASSERT_FALSE(f.manager->set_read_timeout(std::chrono::milliseconds(200)));
        auto waited = f.manager->receive_until_reply(answer_is("answer"));
        ASSERT_FALSE(waited);
        EXPECT_EQ(waited.error().variant(), c.variant);
        EXPECT_EQ(waited.error().text(), c.text);
        // The wait must leave the caller's own setting in place even when it fails.
        EXPECT_EQ(f.shared->read_timeout, std::chrono::milliseconds(200));
        EXPECT_EQ(f.manager->queued(), 1u);
    }
}

TEST(MessageManager, ReplyWaitSkipsFramesThatDoNotDecode)
{
    const std::string empty_frame(4, '\0');
    // Three bytes that are no protobuf record: a tag with wire type 7.
    const std::string bad_record = std::string("\x00\x00\x00\x03", 4) + "\x0f\x01\x02";
    Fixture f({ empty_frame, frame_of(message_with("other", "urn:x-cast:com.example")), bad_record,
        frame_of(message_with("answer")), frame_of(message_with("after")) });
    // A plain receive would return an error for both broken frames; the wait passes over them and
    // goes on to the answer.
    auto waited = f.manager->receive_until_reply(answer_is("answer"));
    ASSERT_TRUE(waited) << waited.error().text();
    EXPECT_EQ(waited.value(), "answer");
    // Only the whole message of another namespace is kept for the receive road;
    // the framing stayed intact for what follows.
    EXPECT_EQ(f.manager->queued(), 1u);
    EXPECT_EQ(f.manager->receive_message().value().namespace_, "urn:x-cast:com.example");
    EXPECT_EQ(f.manager->receive_message().value().text(), "after");
}

}
}
