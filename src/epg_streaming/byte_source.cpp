/*
 * Implements sources that hand out bytes held in memory, and a helper that gathers a given number
 * of bytes across short reads.
 */
#include "epg_streaming/byte_source.h"

#include <algorithm>
#include <cstring>

namespace kemra::epg_streaming {

Result<std::size_t> PrefixedSource::read(std::span<char> buffer)
{
    // A read never mixes prefix and rest: a 10-byte prefix read through an 8-byte buffer gives 8,
    // then 2, then the rest.
    if (m_position < m_prefix.size()) {
        auto count = std::min(buffer.size(), m_prefix.size() - m_position);
        std::memcpy(buffer.data(), m_prefix.data() + m_position, count);
        m_position += count;
        if (m_position == m_prefix.size()) {
            // Swapping with an empty vector frees the memory, which clear() would not.
            std::vector<char>().swap(m_prefix);
            m_position = 0;
        }
        return count;
    }
    return m_rest.read(buffer);
}

Result<std::size_t> MemorySource::read(std::span<char> buffer)
{
    // At the end the remaining length is 0, which signals the end.
    auto count = std::min({ buffer.size(), m_data.size() - m_position, m_max_read });
    std::memcpy(buffer.data(), m_data.data() + m_position, count);
    m_position += count;
    return count;
}

CollectedBytes collect_bytes(ByteSource& source, std::size_t wanted)
{
    CollectedBytes out;
    out.bytes.resize(wanted);
    std::size_t filled = 0;
    // Bytes read before an error are kept; ended stays false if the last byte wanted arrives
    // exactly at the end.
    while (filled < wanted) {
        auto count = source.read(std::span<char>(out.bytes.data() + filled, wanted - filled));
        if (!count) {
            out.error = count.release_error();
            break;
        }
        if (count.value() == 0) {
            out.ended = true;
            break;
        }
        filled += count.value();
    }
    out.bytes.resize(filled);
    return out;
}

}
