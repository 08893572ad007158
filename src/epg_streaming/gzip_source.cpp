/*
 * Inflates gzip data with zlib, pulling compressed blocks from another source as the reader asks
 * for text. read() lets zlib write straight into the caller's buffer and calls refill() when the
 * compressed block is used up. The flags carry the position between calls: inside a member,
 * between two members, or at the end.
 */
#include "epg_streaming/gzip_source.h"

#include <fmt/format.h>

namespace kemra::epg_streaming {

namespace {

constexpr int GZIP_WINDOW_BITS = 15 + 16; // gzip wrapper only

}

bool is_gzip_signature(const std::vector<char>& first_bytes)
{
    return first_bytes.size() >= 2 && static_cast<unsigned char>(first_bytes[0]) == GZIP_MAGIC_0
        && static_cast<unsigned char>(first_bytes[1]) == GZIP_MAGIC_1;
}

GzipSource::GzipSource(ByteSource& compressed)
    : m_compressed(compressed)
    , m_input(INPUT_BUFFER_BYTES)
{
    // A failed set-up is remembered rather than thrown: read() then answers an error, and the
    // destructor skips inflateEnd.
    m_initialised = inflateInit2(&m_stream, GZIP_WINDOW_BITS) == Z_OK;
}

GzipSource::~GzipSource()
{
    if (m_initialised)
        inflateEnd(&m_stream);
}

Result<bool> GzipSource::refill()
{
    // After the source has answered 0 once, it is not read again.
    if (m_input_ended)
        return false;
    auto count = m_compressed.read(std::span<char>(reinterpret_cast<char*>(m_input.data()), m_input.size()));
    if (!count)
        return count.release_error();
    if (count.value() == 0) {
        m_input_ended = true;
        return false;
    }
    // zlib reads directly from m_input, so a refill may happen only when avail_in is 0; otherwise
    // unread bytes would be overwritten.
    m_stream.next_in = m_input.data();
    m_stream.avail_in = static_cast<uInt>(count.value());
    return true;
}

Result<std::size_t> GzipSource::read(std::span<char> buffer)
{
    if (!m_initialised)
        return Error { "gzip decoder could not be initialised" };
    if (m_finished || buffer.empty())
        return std::size_t { 0 };
    // zlib counts output in a uInt, so a larger buffer is filled only in part.
    const auto wanted = static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT32_MAX));
    m_stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    m_stream.avail_out = wanted;
    // Loops until at least one byte is out, because an answer of 0 means the end. With a buffer of
    // 1000 and 300 bytes inflated, avail_out is 700 and 300 is returned.
    while (m_stream.avail_out == wanted) {
        if (m_member_ended) {
            // Input may end only between members; the same end inside a member is the error below.
            if (m_stream.avail_in == 0 && !KEMRA_TRY(refill())) {
                m_finished = true;
                return std::size_t { 0 };
            }
            // Another member follows the one that ended.
            if (inflateReset(&m_stream) != Z_OK)
                return Error { "gzip decoder could not be reset" };
            m_member_ended = false;
        }
        if (m_stream.avail_in == 0 && !KEMRA_TRY(refill()))
            return Error { "gzip stream ended unexpectedly" };
        int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            m_member_ended = true;
            continue;
        }
        // With its input used up, zlib's buffer error only asks for more, so the loop refills.
        if (status == Z_BUF_ERROR && m_stream.avail_in == 0)
            continue;
        if (status != Z_OK)
            return Error::format("invalid gzip data: {}", m_stream.msg ? m_stream.msg : "unknown error");
    }
    return static_cast<std::size_t>(wanted - m_stream.avail_out);
}

}
