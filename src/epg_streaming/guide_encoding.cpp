#include "epg_streaming/guide_encoding.h"

#include "core/ascii.h"
#include "core/log.h"
#include "epg_streaming/logger.h"
#include "epg_streaming/xml_tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kemra::epg_streaming {

namespace {

constexpr std::size_t MAX_ENCODING_NAME = 64;

// An encoding name as XML allows it: a letter, then letters, digits, ".", "_" and "-".
bool is_encoding_name(std::string_view name)
{
    if (name.empty() || name.size() > MAX_ENCODING_NAME)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(),
        [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; });
}

constexpr std::array<std::string_view, 4> UTF8_NAMES { "utf-8", "utf8", "us-ascii", "ascii" };
// Text that says ISO-8859-1 is nearly always written as windows-1252, which
// only differs in 0x80-0x9F: there ISO-8859-1 has control characters that no
// guide means, windows-1252 the quotes, dashes and euro sign the guide shows.
constexpr std::array<std::string_view, 7> LATIN1_NAMES { "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1",
    "iso88591", "iso-ir-100" };

// What iconv is asked to decode; nothing where the bytes are read as UTF-8.
std::optional<std::string> decoder_name(const std::string& declared)
{
    auto lower = ascii_lower(declared);
    if (std::find(UTF8_NAMES.begin(), UTF8_NAMES.end(), lower) != UTF8_NAMES.end())
        return std::nullopt;
    if (std::find(LATIN1_NAMES.begin(), LATIN1_NAMES.end(), lower) != LATIN1_NAMES.end())
        return std::string("CP1252");
    return declared;
}

// The declaration has been read as ASCII: an encoding that does not give the
// same text for it (UTF-16, EBCDIC ...) cannot be the one the guide is in.
bool keeps_ascii(const std::string& iconv_name, std::string_view declaration)
{
    auto probe = CharsetDecoder::open(iconv_name);
    if (!probe)
        return false;
    std::string decoded;
    probe->decode(declaration, decoded);
    probe->finish(decoded);
    return decoded == declaration;
}

std::string_view declaration_of(std::string_view head)
{
    std::size_t start = 0;
    while (start < head.size() && is_xml_space(head[start]))
        ++start;
    head.remove_prefix(start);
    if (head.size() < 6 || head.substr(0, 5) != "<?xml" || !is_xml_space(head[5]))
        return {};
    auto end = head.find("?>");
    return end == std::string_view::npos ? std::string_view {} : head.substr(0, end + 2);
}

}

std::optional<std::string> declared_xml_encoding(std::string_view head)
{
    auto declaration = declaration_of(head);
    if (declaration.empty())
        return std::nullopt;
    AttributeReader reader(declaration.substr(5, declaration.size() - 7));
    XmlAttribute attribute;
    while (reader.next(attribute)) {
        if (attribute.name == "encoding")
            return is_encoding_name(attribute.raw_value) ? std::optional<std::string>(attribute.raw_value) : std::nullopt;
    }
    return std::nullopt;
}

GuideTextSource::GuideTextSource(ByteSource& raw)
    : m_raw(raw)
{
    auto head = collect_bytes(raw, HEAD_BYTES);
    m_head = std::move(head.bytes);
    m_head_error = std::move(head.error);
    std::string_view text(m_head.data(), m_head.size());
    if (text.starts_with("\xEF\xBB\xBF"))
        return; // a UTF-8 byte order mark outranks any declaration
    auto declared = declared_xml_encoding(text);
    if (!declared)
        return;
    auto name = decoder_name(*declared);
    if (!name)
        return;
    auto decoder = CharsetDecoder::open(*name);
    if (!decoder) {
        logger()->warn("[EPG] The guide declares the encoding {}, which is not known here; reading it as UTF-8", *declared);
        return;
    }
    if (!keeps_ascii(*name, declaration_of(text))) {
        logger()->warn("[EPG] The guide declares the encoding {} in ASCII, which that encoding is not; reading it as UTF-8",
            *declared);
        return;
    }
    logger()->info("[EPG] The guide declares the encoding {}; decoding it to UTF-8", *declared);
    m_decoder = std::move(decoder);
    m_decoding = std::move(declared);
    m_chunk.resize(CHUNK_BYTES);
}

Result<std::size_t> GuideTextSource::read_raw(std::span<char> buffer)
{
    if (m_head_position < m_head.size()) {
        auto count = std::min(buffer.size(), m_head.size() - m_head_position);
        std::memcpy(buffer.data(), m_head.data() + m_head_position, count);
        m_head_position += count;
        if (m_head_position == m_head.size()) {
            std::vector<char>().swap(m_head);
            m_head_position = 0;
        }
        return count;
    }
    // A failure while the head was read stands for the rest of the source.
    if (m_head_error)
        return *m_head_error;
    return m_raw.read(buffer);
}

Result<void> GuideTextSource::decode_more()
{
    m_decoded.clear();
    m_decoded_position = 0;
    while (m_decoded.empty() && !m_raw_ended) {
        auto count = KEMRA_TRY(read_raw(m_chunk));
        if (count == 0) {
            m_raw_ended = true;
            m_decoder->finish(m_decoded);
        } else {
            m_decoder->decode(std::string_view(m_chunk.data(), count), m_decoded);
        }
    }
    return {};
}

Result<std::size_t> GuideTextSource::read(std::span<char> buffer)
{
    if (!m_decoder)
        return read_raw(buffer);
    if (m_decoded_position == m_decoded.size())
        KEMRA_TRY(decode_more());
    auto count = std::min(buffer.size(), m_decoded.size() - m_decoded_position);
    std::memcpy(buffer.data(), m_decoded.data() + m_decoded_position, count);
    m_decoded_position += count;
    return count;
}

}
