/*
 * Reads a four-byte length and then a body of that size, and parses the body into one reused
 * record. Progress is kept in the m_prefix_have and m_body_have counters, so a call that timed out
 * is resumed by calling again.
 */
#include "dravik/frame_reader.h"

#include "cast_channel.pb.h"

#include <fmt/format.h>

namespace dravik {

namespace {

bool is_time_out(const IoError& error)
{
    return error.kind == IoKind::WouldBlock || error.kind == IoKind::TimedOut;
}

}

FrameReader::FrameReader()
    : m_envelope(std::make_unique<pb::CastMessage>())
{
}

FrameReader::~FrameReader() = default;

IoError FrameReader::dead_error()
{
    return IoError::custom(IoKind::ConnectionAborted, "the connection was given up after a failed read");
}

// Advances `have` after each read, so a later call asks only for the missing bytes: with 60 of 100
// present it requests 40.
std::optional<IoError> FrameReader::fill(ByteStream& stream, std::uint8_t* buffer, std::size_t size, std::size_t& have)
{
    while (have < size) {
        ReadOutcome outcome = stream.read({ buffer + have, size - have });
        if (outcome.error) {
            // An interrupted read says nothing about the stream, so it is simply tried again.
            if (outcome.error->kind == IoKind::Interrupted)
                continue;
            return outcome.error;
        }
        if (outcome.count == 0)
            return IoError::custom(IoKind::UnexpectedEof, "end of stream inside a frame");
        have += outcome.count;
    }
    return std::nullopt;
}

Result<pb::CastMessage*> FrameReader::read_envelope(ByteStream& stream)
{
    if (m_dead)
        return CastError::io(dead_error());
    auto fail = [&](IoError error) -> CastError {
        // A time-out keeps the partial frame for the next call; at a frame
        // boundary nothing is lost whatever the failure.
        bool boundary = !inside_frame();
        if (!is_time_out(error) && !boundary)
            m_dead = true;
        if (error.kind == IoKind::UnexpectedEof && boundary)
            error.message = "end of stream";
        return CastError::io(std::move(error));
    };

    // A full prefix here means an earlier call stopped in the body, whose size and progress must
    // not be reset.
    if (m_prefix_have < 4) {
        if (auto error = fill(stream, m_prefix, 4, m_prefix_have))
            return fail(std::move(*error));
        std::uint32_t length = read_frame_length(m_prefix);
        // Checked before the allocation, so an announced length can't demand more than the limit.
        if (length > MAX_FRAME_LENGTH) {
            m_dead = true;
            return CastError::io(IoError::custom(IoKind::InvalidData,
                fmt::format("frame of {} bytes is longer than the largest accepted ({})", length, MAX_FRAME_LENGTH)));
        }
        if (length > m_body_capacity) {
            m_body = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            m_body_capacity = length;
        }
        m_body_size = length;
        m_body_have = 0;
    }
    if (auto error = fill(stream, m_body.get(), m_body_size, m_body_have))
        return fail(std::move(*error));

    // Reset before parsing: the frame has been consumed, so a parse error leaves the reader alive
    // and the next call starts at the next frame.
    m_prefix_have = 0;
    DRAVIK_TRY(cast_message_parse_into({ m_body.get(), m_body_size }, *m_envelope));
    return m_envelope.get();
}

}
