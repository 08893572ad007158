#pragma once

#include "epg_streaming/byte_source.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::epg_streaming {

// XML's white space: space, tab, line feed and carriage return.
inline bool is_xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum class XmlEventKind : std::uint8_t { Start, End, Empty, Text, CData, Eof, Error };

// One event of the pull reader; its views stay valid until the next call of next().
struct XmlEvent {
    XmlEventKind kind = XmlEventKind::Eof;
    std::string_view name;       // Start, Empty, End: the full name (prefix included)
    std::string_view attributes; // Start, Empty: the raw text after the name
    std::string_view text;       // Text: trimmed and still escaped; CData: content as is
};

// Limits that keep a hostile document from growing memory without bound.
struct XmlLimits {
    std::size_t max_text_bytes = 1 << 20;   // longer texts and CDATA sections are cut
    std::size_t max_tag_bytes = 16 << 20;   // a longer tag is an error
    std::size_t max_depth = 1024;           // deeper nesting is an error
};

// A streaming pull reader for XML guides: start, end, empty-element, text and
// CDATA events. Texts are trimmed (blank ones are not reported), closing tags
// must match, comments, declarations, processing instructions and document type
// declarations are skipped without effect (no DTD is ever read). After an error
// or the end, next() keeps answering that event.
class XmlTokenizer {
public:
    static constexpr std::size_t READ_BUFFER_BYTES = 262'144;

    explicit XmlTokenizer(ByteSource& source, XmlLimits limits = {});

    const XmlEvent& next();

    // The text of the error event.
    const std::string& error() const { return m_error; }
    // Whether the first top-level element has been closed.
    bool root_closed() const { return m_root_closed; }
    std::size_t depth() const { return m_open_ends.size(); }

private:
    // Makes at least `wanted` bytes available from m_pos; false at the end of input.
    bool ensure(std::size_t wanted);
    // Reads more input after m_len, keeping bytes from `keep_from` on (moved to the front).
    bool fill(std::size_t& keep_from);
    const XmlEvent& fail(std::string message);

    const XmlEvent& read_text();
    const XmlEvent& read_markup();
    const XmlEvent& read_tag();
    const XmlEvent& read_end_tag();
    const XmlEvent& read_cdata();
    // Skips up to and including `terminator`; "<!...>" declarations count brackets.
    bool skip_until(std::string_view terminator);
    bool skip_declaration();

    ByteSource& m_source;
    XmlLimits m_limits;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_input_ended = false;
    bool m_started = false;
    bool m_root_closed = false;
    bool m_finished = false;

    // The open elements' names, joined, with the end offset of each.
    std::string m_open_names;
    std::vector<std::size_t> m_open_ends;

    std::string m_spill; // texts that did not fit in the buffer
    std::string m_error;
    XmlEvent m_event;
};

struct XmlAttribute {
    std::string_view name;
    std::string_view raw_value;
};

// Reads name="value" pairs leniently: malformed syntax ends the list.
class AttributeReader {
public:
    explicit AttributeReader(std::string_view area)
        : m_area(area)
    {
    }
    bool next(XmlAttribute& attribute);

private:
    std::string_view m_area;
    std::size_t m_pos = 0;
};

// The part of an element name after the first ":".
std::string_view local_name(std::string_view name);

// Appends the text with the five predefined entities and numeric references
// replaced, cut to `cap` bytes in all. False (nothing appended) when the text
// holds another entity, a bad reference or bytes that are not UTF-8.
bool unescape_append(std::string_view raw, std::string& out, std::size_t cap);

}
