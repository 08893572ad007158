#pragma once

#include "core/charset_decoder.h"
#include "epg_streaming/byte_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::epg_streaming {

// The encoding that an XML declaration at the start of `head` names, as it is
// written there; nothing without a declaration or an encoding in it.
std::optional<std::string> declared_xml_encoding(std::string_view head);

// A guide's bytes as UTF-8, for the tokenizer. A guide declared as UTF-8, or
// without a declaration, is handed on as it is read; one declared in another
// encoding that iconv knows is decoded on the way, chunk by chunk.
class GuideTextSource final : public ByteSource {
public:
    static constexpr std::size_t HEAD_BYTES = 1024;
    static constexpr std::size_t CHUNK_BYTES = 65'536;

    explicit GuideTextSource(ByteSource& raw);

    Result<std::size_t> read(std::span<char> buffer) override;

    // The encoding being decoded; nothing on the UTF-8 path.
    const std::optional<std::string>& decoding() const { return m_decoding; }
    // Byte sequences not valid in that encoding, each replaced by U+FFFD.
    std::uint64_t replaced() const { return m_decoder ? m_decoder->replaced() : 0; }

private:
    Result<std::size_t> read_raw(std::span<char> buffer);
    Result<void> decode_more();

    ByteSource& m_raw;
    std::vector<char> m_head;
    std::size_t m_head_position = 0;
    std::optional<Error> m_head_error;
    std::optional<CharsetDecoder> m_decoder;
    std::optional<std::string> m_decoding;
    std::vector<char> m_chunk;
    std::string m_decoded;
    std::size_t m_decoded_position = 0;
    bool m_raw_ended = false;
};

}
