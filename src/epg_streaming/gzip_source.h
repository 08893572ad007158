#pragma once

#include "epg_streaming/byte_source.h"

#include <zlib.h>

#include <memory>
#include <vector>

namespace kemra::epg_streaming {

inline constexpr unsigned char GZIP_MAGIC_0 = 0x1F;
inline constexpr unsigned char GZIP_MAGIC_1 = 0x8B;

// Decodes a gzip stream of one or more members (concatenated members are read
// one after another) from another source.
class GzipSource final : public ByteSource {
public:
    static constexpr std::size_t INPUT_BUFFER_BYTES = 262'144;

    explicit GzipSource(ByteSource& compressed);
    ~GzipSource() override;

    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    Result<bool> refill();

    ByteSource& m_compressed;
    std::vector<unsigned char> m_input;
    z_stream m_stream {};
    bool m_initialised = false;
    bool m_input_ended = false;
    bool m_finished = false;
    bool m_member_ended = false;
};

// Whether two first bytes are the gzip signature.
bool is_gzip_signature(const std::vector<char>& first_bytes);

}
