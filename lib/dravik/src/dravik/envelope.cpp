/*
 * Turns messages into length-prefixed protobuf frames and back. For sending, to_envelope fills a
 * record from a CastMessage and encode_frame puts its encoding behind four length bytes. For
 * receiving, read_frame_length yields the size of the body, cast_message_parse_into decodes and
 * checks it, and from_envelope moves the texts out into a CastMessage. Both directions demand the
 * same required fields through has_required. No state is kept between calls; buffers and records
 * belong to the caller.
 */
#include "dravik/envelope.h"

#include "dravik/result.h"
#include "dravik/utf8.h"
#include "cast_channel.pb.h"

#include <fmt/format.h>

#include <limits>

namespace dravik {

namespace {

// text() returns a reference, so its empty answer needs an object that outlives the call.
const std::string EMPTY_TEXT;
constexpr const char* RECORD_NAME = "CastMessage";

// The record carries both enumerations as 64-bit numbers, so a value beyond 32 bits survives the
// decoding and has to be caught afterwards.
bool fits_int32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Keeps a log text on one line: a newline byte comes out as \x0a. Bytes from 0x80 up pass
// unchanged, so UTF-8 stays readable.
std::string quoted_bytes(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, because a signed char from 0x80 up is negative and would be escaped as a control
    // byte.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// A number without a name is printed as it is; the parse accepts any 32-bit value, so 7 can turn
// up here.
std::string protocol_version_text(std::int64_t value)
{
    switch (value) {
    case 0: return "CASTV2_1_0";
    case 1: return "CASTV2_1_1";
    case 2: return "CASTV2_1_2";
    case 3: return "CASTV2_1_3";
    default: return std::to_string(value);
    }
}

std::string payload_type_text(std::int64_t value)
{
    switch (value) {
    case 0: return "STRING";
    case 1: return "BINARY";
    default: return std::to_string(value);
    }
}

// The payload fields are not asked for: a record with neither payload_utf8 nor payload_binary
// passes.
bool has_required(const pb::CastMessage& record)
{
    return record.has_protocol_version() && record.has_source_id() && record.has_destination_id()
        && record.has_namespace_() && record.has_payload_type();
}

ProtobufError not_initialized()
{
    return { fmt::format("message {} is missing required fields", RECORD_NAME) };
}

// A template because a plain vector and FrameBuffer differ in their allocator. Both checks come
// before the resize, which is what leaves `out` unchanged on failure.
template <typename Buffer>
Result<void> append_encoding(const pb::CastMessage& record, Buffer& out)
{
    if (!has_required(record))
        return CastError::protobuf(not_initialized());
    std::size_t size = record.ByteSizeLong();
    // Protobuf counts message sizes in an int, so 2147483647 bytes is the most it can encode.
    if (size >= (std::size_t { 1 } << 31))
        return CastError::protobuf({ fmt::format("message of {} bytes is too large to encode", size) });
    std::size_t start = out.size();
    out.resize(start + size);
    // Relies on the sizes that ByteSizeLong stored in the record above, so the record must not
    // change in between. The call checks no bounds; the resize has to provide exactly `size`
    // bytes, and data() is read after it because it may move the storage.
    record.SerializeWithCachedSizesToArray(out.data() + start);
    return {};
}

}

const std::string& CastMessage::text() const
{
    if (const auto* text = std::get_if<std::string>(&payload))
        return *text;
    return EMPTY_TEXT;
}

Result<void> cast_message_write_to_vec(const pb::CastMessage& record, std::vector<std::uint8_t>& out)
{
    return append_encoding(record, out);
}

Result<pb::CastMessage> cast_message_parse_from_bytes(std::span<const std::uint8_t> bytes)
{
    pb::CastMessage record;
    DRAVIK_TRY(cast_message_parse_into(bytes, record));
    return record;
}

// The first failed check decides the error. A record that fails a check after decoding keeps its
// decoded fields, so it is to be used only on success.
Result<void> cast_message_parse_into(std::span<const std::uint8_t> bytes, pb::CastMessage& record)
{
    // The parse clears the record itself.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        // This path never reaches the parse, which takes its length as an int, so the record is
        // cleared by hand.
        record.Clear();
        return CastError::protobuf({ fmt::format("failed to decode message {}", RECORD_NAME) });
    }
    // The partial form does not itself fail on missing required fields; has_required reports those
    // at the end with a message of their own.
    if (!record.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return CastError::protobuf({ fmt::format("failed to decode message {}", RECORD_NAME) });
    if (record.has_protocol_version() && !fits_int32(record.protocol_version()))
        return CastError::protobuf({ fmt::format("protocol_version {} is out of range", record.protocol_version()) });
    if (record.has_payload_type() && !fits_int32(record.payload_type()))
        return CastError::protobuf({ fmt::format("payload_type {} is out of range", record.payload_type()) });
    if (record.has_remaining_length() && record.remaining_length() > std::numeric_limits<std::uint32_t>::max())
        return CastError::protobuf({ fmt::format("remaining_length {} is out of range", record.remaining_length()) });
    struct Text {
        bool present;
        const std::string& value;
        const char* name;
    };
    for (const Text& field : { Text { record.has_source_id(), record.source_id(), "source_id" },
             Text { record.has_destination_id(), record.destination_id(), "destination_id" },
             Text { record.has_namespace_(), record.namespace_(), "namespace" },
             Text { record.has_payload_utf8(), record.payload_utf8(), "payload_utf8" } }) {
        // payload_binary is absent from the list because its bytes need not be text.
        if (field.present && !is_valid_utf8(field.value))
            return CastError::protobuf({ fmt::format("field {} is not valid UTF-8", field.name) });
    }
    if (!has_required(record))
        return CastError::protobuf(not_initialized());
    return {};
}

std::string cast_message_text(const pb::CastMessage& record)
{
    // `show` is called only for a field that is present; otherwise "unset" stands in its place,
    // which tells a missing text from an empty one.
    auto unset = [](bool present, auto&& show) -> std::string { return present ? show() : std::string("unset"); };
    std::string binary = "[";
    for (std::size_t i = 0; i < record.payload_binary().size(); ++i) {
        if (i)
            binary += ", ";
        // Without the cast a byte of 255 would print as -1 where char is signed.
        binary += std::to_string(static_cast<unsigned char>(record.payload_binary()[i]));
    }
    binary += "]";
    return fmt::format("{} {{ protocol_version: {}, source_id: {}, destination_id: {}, namespace: {}, payload_type: {}, "
                       "payload_utf8: {}, payload_binary: {}, continued: {}, remaining_length: {} }}",
        RECORD_NAME,
        unset(record.has_protocol_version(), [&] { return protocol_version_text(record.protocol_version()); }),
        unset(record.has_source_id(), [&] { return quoted_bytes(record.source_id()); }),
        unset(record.has_destination_id(), [&] { return quoted_bytes(record.destination_id()); }),
        unset(record.has_namespace_(), [&] { return quoted_bytes(record.namespace_()); }),
        unset(record.has_payload_type(), [&] { return payload_type_text(record.payload_type()); }),
        unset(record.has_payload_utf8(), [&] { return quoted_bytes(record.payload_utf8()); }),
        unset(record.has_payload_binary(), [&] { return binary; }),
        unset(record.has_continued(), [&] { return std::string(record.continued() ? "true" : "false"); }),
        unset(record.has_remaining_length(), [&] { return std::to_string(record.remaining_length()); }));
}

// The bytes 00 00 01 02 give 258. Each byte is widened before its shift, since a uint8_t would be
// promoted to int and 0x80 shifted by 24 would reach the sign bit.
std::uint32_t read_frame_length(const std::uint8_t (&prefix)[4])
{
    return (std::uint32_t { prefix[0] } << 24) | (std::uint32_t { prefix[1] } << 16) | (std::uint32_t { prefix[2] } << 8)
        | std::uint32_t { prefix[3] };
}

// The payload type follows from the variant's alternative, so type and payload field agree, and
// all five required fields are set.
pb::CastMessage to_envelope(const CastMessage& message)
{
    pb::CastMessage record;
    record.set_protocol_version(static_cast<std::int64_t>(ProtocolVersion::CASTV2_1_0));
    record.set_source_id(message.source_id);
    record.set_destination_id(message.destination_id);
    record.set_namespace_(message.namespace_);
    if (const auto* bytes = std::get_if<Bytes>(&message.payload)) {
        record.set_payload_type(static_cast<std::int64_t>(PayloadType::BINARY));
        record.set_payload_binary(bytes->data(), bytes->size());
    } else {
        record.set_payload_type(static_cast<std::int64_t>(PayloadType::STRING));
        record.set_payload_utf8(std::get<std::string>(message.payload));
    }
    return record;
}

CastMessage from_envelope(pb::CastMessage&& record)
{
    CastMessage message;
    message.namespace_ = std::move(*record.mutable_namespace_());
    message.source_id = std::move(*record.mutable_source_id());
    message.destination_id = std::move(*record.mutable_destination_id());
    // Types other than BINARY, such as 2, take the text path. The byte payload is copied because a
    // string cannot hand its storage to a vector.
    if (record.has_payload_type() && record.payload_type() == static_cast<std::int64_t>(PayloadType::BINARY)) {
        const std::string& bytes = record.payload_binary();
        message.payload = Bytes(bytes.begin(), bytes.end());
    } else {
        message.payload = std::move(*record.mutable_payload_utf8());
    }
    return message;
}

Result<void> encode_frame(const pb::CastMessage& record, FrameBuffer& frame)
{
    // Drops the previous frame but keeps its capacity, and holds the place of the prefix until the
    // length is known. If encoding fails, `frame` is left with just these four bytes, which carry
    // no length yet.
    frame.resize(4);
    DRAVIK_TRY(append_encoding(record, frame));
    // The prefix counts the body alone: a body of 300 bytes gives 00 00 01 2c and a frame of 304
    // bytes.
    auto length = static_cast<std::uint32_t>(frame.size() - 4);
    frame[0] = static_cast<std::uint8_t>(length >> 24);
    frame[1] = static_cast<std::uint8_t>(length >> 16);
    frame[2] = static_cast<std::uint8_t>(length >> 8);
    frame[3] = static_cast<std::uint8_t>(length);
    return {};
}

}
