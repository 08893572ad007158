#pragma once

#include "dravik/byte_stream.h"
#include "dravik/envelope.h"
#include "dravik/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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
    // Reads once more into the free end of the buffer, room for `wanted`
    // bytes in all made first; an error leaves what arrived before it.
    std::optional<IoError> read_more(ByteStream& stream, std::size_t wanted);
    std::size_t buffered() const { return m_end - m_begin; }
    // Bytes of a frame not yet complete are held.
    bool inside_frame() const { return buffered() > 0; }

    // Each read asks for as much as the buffer holds, so one read (one TLS
    // record) usually brings several small frames instead of two reads per
    // frame. Grown only to the longest frame so far.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity { 0 };
    std::size_t m_begin { 0 }; // the next frame's first byte
    std::size_t m_end { 0 };   // one past the last byte read
    bool m_dead { false };
    std::unique_ptr<pb::CastMessage> m_envelope;
};

}
