/*
 * Cuts a byte stream into frames of four length bytes and a body, using one buffer that reads
 * ahead. read_envelope calls read_more until the prefix and then the whole frame are held, steps
 * m_begin past the frame and parses the body into the reader's record. Bytes beyond that frame
 * stay between m_begin and m_end, so the next call may need no read at all.
 */
#include "dravik/frame_reader.h"

#include "cast_channel.pb.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

// What a read asks for at least: a TLS record's largest plaintext.
constexpr std::size_t READ_AHEAD = 16 * 1024;

// WouldBlock counts too: POSIX sockets report a passed read time-out as EAGAIN, which maps to that
// kind.
bool is_time_out(const IoError& error)
{
    return error.kind == IoKind::WouldBlock || error.kind == IoKind::TimedOut;
}

}

FrameReader::FrameReader()
    : m_envelope(std::make_unique<pb::CastMessage>())
{
}

// Defined here because deleting the record needs its full type, which the header only declares.
FrameReader::~FrameReader() = default;

IoError FrameReader::dead_error()
{
    return IoError::custom(IoKind::ConnectionAborted, "the connection was given up after a failed read");
}

std::optional<IoError> FrameReader::read_more(ByteStream& stream, std::size_t wanted)
{
    // `wanted` counts from m_begin, held bytes included. With a capacity of 16384 and m_begin at
    // 16000, 384 bytes remain, so a frame of 500 makes the held bytes move.
    if (m_capacity - m_begin < wanted) {
        // Moves the held bytes to the front, into a larger buffer when even
        // the whole one is too small.
        std::size_t held = buffered();
        if (m_capacity < wanted) {
            std::size_t capacity = std::max({ wanted, READ_AHEAD, m_capacity });
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            std::copy_n(m_buffer.get() + m_begin, held, larger.get());
            m_buffer = std::move(larger);
            m_capacity = capacity;
        } else {
            std::memmove(m_buffer.get(), m_buffer.get() + m_begin, held);
        }
        m_begin = 0;
        m_end = held;
    }
    for (;;) {
        // Callers ask only while fewer than `wanted` bytes are held, so the free end is not empty
        // here and a count of 0 means the end of the stream.
        ReadOutcome outcome = stream.read({ m_buffer.get() + m_end, m_capacity - m_end });
        if (outcome.error) {
            if (outcome.error->kind == IoKind::Interrupted)
                continue;
            return outcome.error;
        }
        if (outcome.count == 0)
            return IoError::custom(IoKind::UnexpectedEof, "end of stream inside a frame");
        m_end += outcome.count;
        return std::nullopt;
    }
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

    while (buffered() < 4) {
        if (auto error = read_more(stream, 4))
            return fail(std::move(*error));
    }
    std::uint8_t prefix[4];
    std::copy_n(m_buffer.get() + m_begin, 4, prefix);
    std::uint32_t length = read_frame_length(prefix);
    if (length > MAX_FRAME_LENGTH) {
        m_dead = true;
        return CastError::io(IoError::custom(IoKind::InvalidData,
            fmt::format("frame of {} bytes is longer than the largest accepted ({})", length, MAX_FRAME_LENGTH)));
    }
    std::size_t frame_size = 4 + std::size_t { length };
    while (buffered() < frame_size) {
        if (auto error = read_more(stream, frame_size))
            return fail(std::move(*error));
    }

    // Stepping m_begin moves no bytes, so `body` stays valid. The step precedes the parse: a body
    // that fails to decode is skipped, and the next call starts at the following frame.
    const std::uint8_t* body = m_buffer.get() + m_begin + 4;
    m_begin += frame_size;
    if (m_begin == m_end)
        m_begin = m_end = 0;
    DRAVIK_TRY(cast_message_parse_into({ body, length }, *m_envelope));
    return m_envelope.get();
}

}
