#pragma once

#include "dravik/byte_stream.h"
#include "dravik/envelope.h"
#include "dravik/result.h"

#include <cstdint>
#include <memory>

namespace dravik {

// Reads one frame at a time off a stream and decodes its envelope.
//
// A read time-out inside a frame keeps what was read, so the next call
// completes that frame and the stream stays aligned on frame boundaries. Any
// other failure inside a frame, the end of the stream inside one or an
// announced length above MAX_FRAME_LENGTH leaves the framing unknowable: the
// reader is then dead and every later call fails with ConnectionAborted.
class FrameReader {
public:
    FrameReader();
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Decodes the next frame into the reader's own record, valid until the
    // next call. One record serves every frame, so its field strings are made
    // once instead of for each message; moving the texts out leaves it fit
    // for the next parse.
    Result<pb::CastMessage*> read_envelope(ByteStream& stream);

    bool dead() const { return m_dead; }
    // The reason every later operation fails, once dead.
    static IoError dead_error();

private:
    // Fills `buffer` from `have`; an error leaves `have` at what arrived.
    std::optional<IoError> fill(ByteStream& stream, std::uint8_t* buffer, std::size_t size, std::size_t& have);
    bool inside_frame() const { return m_prefix_have > 0; }

    std::uint8_t m_prefix[4] {};
    std::size_t m_prefix_have { 0 };
    // Sized to the longest frame so far and not cleared between frames.
    std::unique_ptr<std::uint8_t[]> m_body;
    std::size_t m_body_capacity { 0 };
    std::size_t m_body_size { 0 };
    std::size_t m_body_have { 0 };
    bool m_dead { false };
    std::unique_ptr<pb::CastMessage> m_envelope;
};

}
