/*
 * Checks the envelope codec against protobuf records assembled by hand, so a mistake shared by the
 * encoder and the decoder would still show. Small helpers turn field numbers and values into wire
 * bytes; the constants made from them are joined into whole records, either as input for decoding
 * or as the expected output of encoding. The tests share nothing but those constants, so they do
 * not depend on the order they run in.
 */
#include "dravik/envelope.h"

#include "cast_channel.pb.h"
#include "scripted_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace dravik {
namespace {

using testing::frame_of;
using testing::hex_bytes;

// Emits the low seven bits first and sets the top bit of a byte when more follow. 300 gives AC 02:
// its low bits 2C become AC because 2 is left over, and 02 ends the number.
std::string varint(std::uint64_t value)
{
    std::string out;
    // The condition comes after the body so that zero still yields one byte, 00, which VERSION and
    // STRING_TYPE need.
    do {
        auto byte = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value)
            byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value);
    return out;
}

std::string number_field(int field, std::uint64_t value)
{
    // The low three bits of a tag are the wire type, 0 for a varint, so field 5 has the tag 28.
    return varint(static_cast<std::uint64_t>(field) << 3) + varint(value);
}

std::string text_field(int field, const std::string& text)
{
    // Wire type 2 is length-delimited, and the length counts bytes: the 15-byte PING text in field
    // 6 starts 32 0F. The text is not checked, which lets a case below pass in broken UTF-8.
    return varint((static_cast<std::uint64_t>(field) << 3) | 2) + varint(text.size()) + text;
}

const std::string VERSION = number_field(1, 0);
const std::string SOURCE = text_field(2, "sender-0");
const std::string DESTINATION = text_field(3, "receiver-0");
const std::string NAMESPACE = text_field(4, "urn:x-cast:com.google.cast.tp.heartbeat");
const std::string STRING_TYPE = number_field(5, 0);
const std::string PAYLOAD = text_field(6, R"({"type":"PING"})");

Result<pb::CastMessage> decode(const std::string& bytes)
{
    return cast_message_parse_from_bytes(
        { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() });
}

TEST(Envelope, PingFromSenderToReceiverIsTheEightyFourByteFrame)
{
    CastMessage ping { "urn:x-cast:com.google.cast.tp.heartbeat", "sender-0", "receiver-0", std::string(R"({"type":"PING"})") };
    std::string frame = frame_of(ping);
    // Four prefix bytes plus a body of 2 + 10 + 12 + 41 + 2 + 17 = 84 bytes, in field order. The
    // prefix counts the body alone, hence 54 hex and not 58.
    ASSERT_EQ(frame.size(), 88u);
    EXPECT_EQ(hex_bytes(frame.substr(0, 4)), "00 00 00 54");
    EXPECT_EQ(frame.substr(4), VERSION + SOURCE + DESTINATION + NAMESPACE + STRING_TYPE + PAYLOAD);
    // The version is on the wire although it is zero; after it come the tag of field 2 and the
    // length 8 of "sender-0".
    EXPECT_EQ(hex_bytes(frame.substr(4, 4)), "08 00 12 08");
}

TEST(Envelope, EmptyTextIsWrittenAndAnUnsetRequiredFieldIsRefused)
{
    pb::CastMessage record = to_envelope({ "ns", "", "receiver-0", std::string("{}") });
    // The marker byte shows that encoding appends to the vector and does not replace its contents.
    std::vector<std::uint8_t> out { 0xAA };
    ASSERT_TRUE(cast_message_write_to_vec(record, out));
    // Index 0 is the marker and 1 and 2 are the version, so the source field starts at 3: its tag,
    // then length 0.
    EXPECT_EQ(hex_bytes(std::string(out.begin() + 3, out.begin() + 5)), "12 00");

    record.clear_source_id();
    out = { 0xAA };
    auto refused = cast_message_write_to_vec(record, out);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Protobuf(message CastMessage is missing required fields)");
    // A refused write leaves the vector as it was, with no half-written record after the marker.
    EXPECT_EQ(out, std::vector<std::uint8_t> { 0xAA });
}

TEST(Envelope, NegativeProtocolVersionTakesTenBytesAndDecodesBack)
{
    pb::CastMessage record = to_envelope({ "ns", "s", "d", std::string("{}") });
    record.set_protocol_version(-1);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(cast_message_write_to_vec(record, out));
    // A negative value is sign-extended to 64 bits before it is written: nine bytes carry 63 set
    // bits and the tenth carries the last one, after the tag 08.
    EXPECT_EQ(hex_bytes(std::string(out.begin(), out.begin() + 11)), "08 FF FF FF FF FF FF FF FF FF 01");
    auto back = cast_message_parse_from_bytes(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value().protocol_version(), -1);
}

TEST(Envelope, DecodingRules)
{
    // Joined in ascending field number, the order in which SerializeAsString writes the fields
    // back.
    const std::string all = VERSION + SOURCE + DESTINATION + NAMESPACE + STRING_TYPE + PAYLOAD;
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
        std::function<void(const pb::CastMessage&)> check;
    };
    auto none = [](const pb::CastMessage&) { };
    // The refusals have different causes. Field 1 with wire type 2 does not count as the version,
    // so a required field is missing; C3 opens a two-byte character that 28 cannot finish; 2^31 is
    // one above the largest 32-bit signed value, while -2^31 just fits; the cut text still
    // announces 15 bytes but has 12; 0C is an end-group tag for field 1.
    std::vector<Case> cases = {
        { "reverse order", PAYLOAD + STRING_TYPE + NAMESPACE + DESTINATION + SOURCE + VERSION, true,
            [&](const pb::CastMessage& m) { EXPECT_EQ(m.SerializeAsString(), all); } },
        { "repeated payload keeps the last", all + text_field(6, "second"), true,
            [](const pb::CastMessage& m) { EXPECT_EQ(m.payload_utf8(), "second"); } },
        { "unknown field 10 is kept", all + number_field(10, 5), true,
            [&](const pb::CastMessage& m) { EXPECT_EQ(m.SerializeAsString(), all + number_field(10, 5)); } },
        { "field 1 as length-delimited leaves the version unset", text_field(1, "x") + SOURCE + DESTINATION + NAMESPACE
                + STRING_TYPE,
            false, none },
        { "text that is not UTF-8", VERSION + text_field(2, "\xC3\x28") + DESTINATION + NAMESPACE + STRING_TYPE, false,
            none },
        { "empty body", "", false, none },
        { "version of 2^31", number_field(1, 1ull << 31) + SOURCE + DESTINATION + NAMESPACE + STRING_TYPE, false, none },
        { "version of -2^31", number_field(1, static_cast<std::uint64_t>(-(1ll << 31))) + SOURCE + DESTINATION
                + NAMESPACE + STRING_TYPE,
            true, [](const pb::CastMessage& m) { EXPECT_EQ(m.protocol_version(), -(1ll << 31)); } },
        { "remaining_length above 32 bits", all + number_field(9, 1ull << 32), false, none },
        { "payload_type 7 reads as text", VERSION + SOURCE + DESTINATION + NAMESPACE + number_field(5, 7) + PAYLOAD, true,
            [](const pb::CastMessage& m) {
                EXPECT_EQ(m.payload_type(), 7);
                // from_envelope takes an rvalue, and the check has a const record, so it moves
                // from a copy and can still use the original afterwards.
                pb::CastMessage copy = m;
                EXPECT_EQ(from_envelope(std::move(copy)).text(), R"({"type":"PING"})");
                EXPECT_NE(cast_message_text(m).find("payload_type: 7,"), std::string::npos);
            } },
        { "BINARY without bytes is an empty byte payload", VERSION + SOURCE + DESTINATION + NAMESPACE + number_field(5, 1),
            true,
            [](const pb::CastMessage& m) {
                pb::CastMessage copy = m;
                auto message = from_envelope(std::move(copy));
                // A failed ASSERT leaves just this lambda; the loop over the cases carries on.
                ASSERT_TRUE(message.is_binary());
                EXPECT_TRUE(std::get<Bytes>(message.payload).empty());
            } },
        { "STRING without text is an empty text", VERSION + SOURCE + DESTINATION + NAMESPACE + STRING_TYPE, true,
            [](const pb::CastMessage& m) {
                pb::CastMessage copy = m;
                auto message = from_envelope(std::move(copy));
                EXPECT_FALSE(message.is_binary());
                EXPECT_EQ(message.text(), "");
            } },
        { "truncated text", all.substr(0, all.size() - 3), false, none },
        { "end-group without start", all + "\x0C", false, none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode(c.bytes);
        // Stops the whole test on a mismatch, since the checks below need to know which side of
        // the result is there.
        ASSERT_EQ(decoded.has_value(), c.decodes) << (decoded ? "" : decoded.error().text());
        if (decoded)
            c.check(decoded.value());
        else
            EXPECT_EQ(decoded.error().variant(), CastError::Variant::Protobuf);
    }
}

TEST(Envelope, TextFormNamesEveryField)
{
    pb::CastMessage record = to_envelope({ "ns", "s", "d", Bytes { 1, 2 } });
    // Known enum numbers appear by name and absent optional fields as "unset"; the table above
    // shows an unknown payload type printed as its number.
    EXPECT_EQ(cast_message_text(record),
        "CastMessage { protocol_version: CASTV2_1_0, source_id: \"s\", destination_id: \"d\", namespace: \"ns\", "
        "payload_type: BINARY, payload_utf8: unset, payload_binary: [1, 2], continued: unset, remaining_length: unset }");
}

TEST(Envelope, FrameLengthIsBigEndian)
{
    // Four different bytes, so any other byte order would give another number.
    const std::uint8_t prefix[4] = { 0x01, 0x02, 0x03, 0x04 };
    EXPECT_EQ(read_frame_length(prefix), 0x01020304u);
}

}
}
