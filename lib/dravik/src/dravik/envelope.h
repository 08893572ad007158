#pragma once

#include "dravik/frame_buffer.h"
#include "dravik/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace dravik {

namespace pb {
class CastMessage;
}

enum class ProtocolVersion : std::int32_t {
    CASTV2_1_0 = 0,
    CASTV2_1_1 = 1,
    CASTV2_1_2 = 2,
    CASTV2_1_3 = 3,
};

enum class PayloadType : std::int32_t {
    STRING = 0,
    BINARY = 1,
};

using Bytes = std::vector<std::uint8_t>;

// One message as the channels see it: three ids and a text or byte payload.
struct CastMessage {
    std::string namespace_;
    std::string source_id;
    std::string destination_id;
    std::variant<std::string, Bytes> payload;

    bool is_binary() const { return std::holds_alternative<Bytes>(payload); }
    // The text payload; empty for a byte payload.
    const std::string& text() const;
};

// The largest record the reader takes; a longer announced length is refused
// before anything is reserved.
inline constexpr std::uint32_t MAX_FRAME_LENGTH = 64 * 1024;

// Appends the record's encoding to `out`; on failure `out` is unchanged.
Result<void> cast_message_write_to_vec(const pb::CastMessage& record, std::vector<std::uint8_t>& out);
// Decodes one record and checks the rules the wire schema cannot state: the
// two enumerations within 32 bits, remaining_length within 32 bits, UTF-8 texts
// and the five required fields.
Result<pb::CastMessage> cast_message_parse_from_bytes(std::span<const std::uint8_t> bytes);
// The same into a record the caller holds, which starts cleared.
Result<void> cast_message_parse_into(std::span<const std::uint8_t> bytes, pb::CastMessage& record);

// The record as one line for debug logs.
std::string cast_message_text(const pb::CastMessage& record);

std::uint32_t read_frame_length(const std::uint8_t (&prefix)[4]);

// The envelope of a message to send, and the message of a received envelope.
pb::CastMessage to_envelope(const CastMessage& message);
CastMessage from_envelope(pb::CastMessage&& record);

// Replaces `frame` with one frame: four length bytes, big-endian, and the
// encoded envelope. Reusing one buffer spares an allocation per message.
Result<void> encode_frame(const pb::CastMessage& record, FrameBuffer& frame);

}
