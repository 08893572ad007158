/*
 * Turns a byte stream into XML events on demand, holding a sliding part of the input in one
 * buffer. next() looks at the byte at m_pos and hands over to the reader for text, tags or CDATA,
 * or skips markup that gives no event; they call fill() when the buffered bytes run out. Since
 * fill() may move or enlarge the buffer, scan positions are kept relative to m_pos and an event's
 * views are built after the last refill. Attributes and entities stay raw in the events, for
 * AttributeReader and unescape_append() to decode.
 */
#include "epg_streaming/xml_tokenizer.h"

#include "core/byte_search.h"
#include "core/unicode_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kemra::epg_streaming {

namespace {

std::string_view trim_xml(std::string_view text)
{
    while (!text.empty() && is_xml_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first '>', '"' or '\'' in [from, end), or `end`, as tags are scanned for their end.
const char* find_tag_stop(const char* from, const char* end)
{
    return find_first_byte_of<'>', '"', '\''>(from, end);
}

const char* find_sequence(const char* begin, const char* end, std::string_view needle)
{
    auto* found = static_cast<const char*>(memmem(begin, static_cast<std::size_t>(end - begin), needle.data(), needle.size()));
    return found;
}

// A text cut at the limit must not end inside a UTF-8 sequence or an entity reference.
std::string_view cut_text(std::string_view text, std::size_t limit)
{
    text = utf8_prefix(text, limit);
    // Only the last '&' can have been cut off from its ';'. "a&amp;b" cut to 4 bytes is "a&am",
    // which becomes "a"; left in, the half reference would make unescape_append() refuse the whole
    // text.
    auto amp = text.rfind('&');
    if (amp != std::string_view::npos && text.find(';', amp) == std::string_view::npos)
        text = text.substr(0, amp);
    return text;
}

// The cap counts all of out, not just this piece: with 1000 of 1024 bytes used, at most 24 more
// are added.
void append_capped(std::string& out, std::string_view piece, std::size_t cap)
{
    if (out.size() >= cap)
        return;
    out.append(utf8_prefix(piece, cap - out.size()));
}

// U+20AC takes the three-byte branch and gives E2 82 AC. No range is checked here, so the caller
// must first rule out surrogates and values above U+10FFFF.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Takes what stands between '&' and ';'. "#x41" gives 4 * 16 + 1 = 65, so the replacement is "A".
// The 'x' must be lower case; the hex digits may be of either case.
bool parse_reference(std::string_view body, std::string& replacement)
{
    if (body == "lt")
        replacement = "<";
    else if (body == "gt")
        replacement = ">";
    else if (body == "amp")
        replacement = "&";
    else if (body == "apos")
        replacement = "'";
    else if (body == "quot")
        replacement = "\"";
    else if (body.size() >= 2 && body[0] == '#') {
        std::uint32_t cp = 0;
        bool hex = body[1] == 'x';
        auto digits = body.substr(hex ? 2 : 1);
        // Eight digits keep cp from overflowing 32 bits: the largest values are 0xFFFFFFFF and
        // 99999999. Longer references are refused even if the extra digits are leading zeros.
        if (digits.empty() || digits.size() > 8)
            return false;
        for (char c : digits) {
            std::uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
            cp = cp * (hex ? 16 : 10) + digit;
        }
        // These have no valid UTF-8 form in text: surrogate halves, values past the end of
        // Unicode, and NUL, which XML does not allow.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        replacement.clear();
        append_utf8(replacement, cp);
    } else {
        return false;
    }
    return true;
}

}

bool unescape_append(std::string_view raw, std::string& out, std::size_t cap)
{
    if (!is_valid_utf8(raw))
        return false;
    auto amp = raw.find('&');
    if (amp == std::string_view::npos) {
        append_capped(out, raw, cap);
        return true;
    }
    // Remembered so that a bad reference found late can take back the pieces already added,
    // leaving what out held before the call.
    std::size_t start = out.size();
    std::string replacement;
    std::size_t pos = 0;
    // The loop goes on after the cap is reached, so a bad reference beyond the cut still makes the
    // whole text fail.
    while (amp != std::string_view::npos) {
        append_capped(out, raw.substr(pos, amp - pos), cap);
        auto semicolon = raw.find(';', amp + 1);
        if (semicolon == std::string_view::npos || !parse_reference(raw.substr(amp + 1, semicolon - amp - 1), replacement)) {
            out.resize(start);
            return false;
        }
        append_capped(out, replacement, cap);
        pos = semicolon + 1;
        amp = raw.find('&', pos);
    }
    append_capped(out, raw.substr(pos), cap);
    return true;
}

std::string_view local_name(std::string_view name)
{
    // "a:b:c" gives "b:c"; a name without a colon comes back whole.
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Each call resumes at m_pos, just behind the last closing quote. Any syntax error moves m_pos to
// the end of the area, so later calls return false as well. attribute.name may already be
// overwritten when false is returned, so use the attribute only after true.
bool AttributeReader::next(XmlAttribute& attribute)
{
    auto skip_space = [&] {
        while (m_pos < m_area.size() && is_xml_space(m_area[m_pos]))
            ++m_pos;
    };
    skip_space();
    if (m_pos >= m_area.size())
        return false;
    std::size_t name_start = m_pos;
    while (m_pos < m_area.size() && !is_xml_space(m_area[m_pos]) && m_area[m_pos] != '=')
        ++m_pos;
    attribute.name = m_area.substr(name_start, m_pos - name_start);
    skip_space();
    if (m_pos >= m_area.size() || m_area[m_pos] != '=') {
        m_pos = m_area.size();
        return false;
    }
    ++m_pos;
    skip_space();
    if (m_pos >= m_area.size() || (m_area[m_pos] != '"' && m_area[m_pos] != '\'')) {
        m_pos = m_area.size();
        return false;
    }
    char quote = m_area[m_pos++];
    // The value runs to the same kind of quote that opened it, so the other kind may stand inside.
    auto close = m_area.find(quote, m_pos);
    if (close == std::string_view::npos) {
        m_pos = m_area.size();
        return false;
    }
    attribute.raw_value = m_area.substr(m_pos, close - m_pos);
    m_pos = close + 1;
    return true;
}

// Only a reference to the source is kept, so the source must outlive the tokenizer. Nothing is
// read until the first next().
XmlTokenizer::XmlTokenizer(ByteSource& source, XmlLimits limits)
    : m_source(source)
    , m_limits(limits)
    , m_buffer(READ_BUFFER_BYTES)
{
    m_open_names.reserve(256);
    m_open_ends.reserve(16);
}

// False means that no byte was added: the input ended, the source failed, or the buffer is full at
// its greatest size. Only a source failure sets m_error.
bool XmlTokenizer::fill(std::size_t& keep_from)
{
    if (m_input_ended)
        return false;
    if (keep_from > 0) {
        // With keep_from and m_pos both at 100, m_len drops by 100 and m_pos becomes 0. This
        // overwrites bytes that earlier views point to, which is why an event lasts only until the
        // next next().
        std::memmove(m_buffer.data(), m_buffer.data() + keep_from, m_len - keep_from);
        m_len -= keep_from;
        m_pos -= std::min(m_pos, keep_from);
        keep_from = 0;
    }
    if (m_len == m_buffer.size()) {
        // The 64 spare bytes let a tag grow past max_tag_bytes, so the tag readers report its
        // length before a full buffer could pass for the end of the input.
        std::size_t limit = m_limits.max_tag_bytes + 64;
        if (m_buffer.size() >= limit)
            return false;
        m_buffer.resize(std::min(limit, m_buffer.size() * 2));
    }
    // There is room for at least one byte here; a read into an empty span could return 0 and be
    // taken for the end.
    auto count = m_source.read(std::span<char>(m_buffer.data() + m_len, m_buffer.size() - m_len));
    if (!count) {
        m_input_ended = true;
        m_error = fmt::format("I/O error: {}", count.error().message);
        return false;
    }
    if (count.value() == 0) {
        m_input_ended = true;
        return false;
    }
    m_len += count.value();
    return true;
}

bool XmlTokenizer::ensure(std::size_t wanted)
{
    // When this fails, the bytes that were left are still in the buffer at m_pos, so the caller
    // can go on with a shorter rest.
    while (m_len - m_pos < wanted) {
        std::size_t keep = m_pos;
        if (!fill(keep))
            return false;
    }
    return true;
}

const XmlEvent& XmlTokenizer::fail(std::string message)
{
    // An I/O error of the source explains any truncation that follows from it.
    if (m_error.empty() || m_error.rfind("I/O error", 0) != 0)
        m_error = std::move(message);
    m_finished = true;
    m_event = XmlEvent { XmlEventKind::Error, {}, {}, {} };
    return m_event;
}

const XmlEvent& XmlTokenizer::next()
{
    if (m_finished)
        return m_event;
    if (!m_started) {
        m_started = true;
        // A UTF-8 byte order mark is skipped only at the very start. An input shorter than three
        // bytes fails ensure() and is read as it is.
        if (ensure(3) && std::memcmp(m_buffer.data() + m_pos, "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
    }
    while (true) {
        if (m_pos >= m_len) {
            std::size_t keep = m_pos;
            if (!fill(keep)) {
                // The order matters: a source failure is reported first, then elements left open,
                // and only then is it a regular end. An input without elements also gives Eof,
                // with root_closed() false.
                if (!m_error.empty())
                    return fail(m_error);
                if (!m_open_ends.empty()) {
                    // With <tv> and <programme> open, m_open_names is "tvprogramme" and
                    // m_open_ends is {2, 11}, so the innermost name starts at offset 2.
                    std::size_t begin = m_open_ends.size() > 1 ? m_open_ends[m_open_ends.size() - 2] : 0;
                    return fail(fmt::format("unexpected end of input: <{}> is not closed",
                        std::string_view(m_open_names).substr(begin)));
                }
                m_finished = true;
                m_event = XmlEvent { XmlEventKind::Eof, {}, {}, {} };
                return m_event;
            }
        }
        char c = m_buffer[m_pos];
        if (c != '<') {
            // White space is dropped byte by byte before a text begins, so a blank stretch gives
            // no event and needs no buffer.
            if (is_xml_space(c)) {
                ++m_pos;
                continue;
            }
            return read_text();
        }
        if (!ensure(2))
            return fail("unexpected end of input after '<'");
        char kind = m_buffer[m_pos + 1];
        if (kind == '/')
            return read_end_tag();
        if (kind == '?') {
            m_pos += 2;
            if (!skip_until("?>"))
                return fail("unexpected end of input inside a processing instruction");
            continue;
        }
        if (kind == '!') {
            // Comments and CDATA also start with "<!", so they must be tested before the general
            // declaration. If the input ends too soon for either test, the rest goes to
            // skip_declaration().
            if (ensure(4) && std::memcmp(m_buffer.data() + m_pos, "<!--", 4) == 0) {
                m_pos += 4;
                if (!skip_until("-->"))
                    return fail("unexpected end of input inside a comment");
                continue;
            }
            if (ensure(9) && std::memcmp(m_buffer.data() + m_pos, "<![CDATA[", 9) == 0)
                return read_cdata();
            if (!skip_declaration())
                return fail("unexpected end of input inside a declaration");
            continue;
        }
        return read_tag();
    }
}

// The text ends at the next '<' of any kind, so "a <![CDATA[b]]> c" comes as Text "a", CData "b"
// and Text "c".
const XmlEvent& XmlTokenizer::read_text()
{
    // m_pos is at the first byte of a text that is not white space.
    std::size_t scanned = 0;
    bool spilled = false;
    std::size_t text_length = 0;
    while (true) {
        const char* from = m_buffer.data() + m_pos + scanned;
        const auto* lt = static_cast<const char*>(std::memchr(from, '<', m_len - m_pos - scanned));
        if (lt) {
            text_length = static_cast<std::size_t>(lt - (m_buffer.data() + m_pos));
            break;
        }
        scanned = m_len - m_pos;
        // From here the event's text is the cut copy in m_spill. The remaining bytes are only
        // searched for '<' and dropped on each refill, so a huge text no longer makes the buffer
        // grow.
        if (!spilled && scanned > m_limits.max_text_bytes) {
            m_spill.assign(cut_text(std::string_view(m_buffer.data() + m_pos, scanned), m_limits.max_text_bytes));
            spilled = true;
        }
        if (spilled) {
            m_pos = m_len;
            scanned = 0;
        }
        std::size_t keep = m_pos;
        if (!fill(keep)) {
            // A text that runs into the end of the input is still delivered; the following next()
            // reports the end or the error.
            text_length = m_len - m_pos;
            break;
        }
    }
    std::string_view text;
    if (spilled) {
        text = m_spill;
        m_pos += text_length;
    } else {
        text = std::string_view(m_buffer.data() + m_pos, text_length);
        m_pos += text_length;
    }
    m_event = XmlEvent { XmlEventKind::Text, {}, {}, trim_xml(text) };
    return m_event;
}

const XmlEvent& XmlTokenizer::read_tag()
{
    // The offset counts from m_pos, so it stays right when fill() moves the bytes, and the scan
    // resumes there rather than at '<'. The open quote is likewise carried across refills.
    std::size_t offset = 1;
    char quote = 0;
    while (true) {
        const char* data = m_buffer.data() + m_pos;
        std::size_t available = m_len - m_pos;
        bool found = false;
        while (offset < available) {
            if (quote) {
                // A quoted value is skipped whole: it may hold '>'.
                const auto* close = static_cast<const char*>(std::memchr(data + offset, quote, available - offset));
                if (!close) {
                    offset = available;
                    break;
                }
                offset = static_cast<std::size_t>(close - data) + 1;
                quote = 0;
                continue;
            }
            const char* stop = find_tag_stop(data + offset, data + available);
            offset = static_cast<std::size_t>(stop - data);
            if (offset == available)
                break;
            if (*stop == '>') {
                found = true;
                break;
            }
            quote = *stop;
            ++offset;
        }
        if (found)
            break;
        if (offset > m_limits.max_tag_bytes)
            return fail(fmt::format("a tag is longer than {} bytes", m_limits.max_tag_bytes));
        std::size_t keep = m_pos;
        if (!fill(keep))
            return fail("unexpected end of input inside a tag");
    }
    std::string_view content(m_buffer.data() + m_pos + 1, offset - 1);
    m_pos += offset + 1;
    // "<icon/>" has the content "icon/", from which the slash is removed, leaving the name "icon".
    // A '/' inside a quoted value is not last, since its closing quote follows it.
    bool empty = !content.empty() && content.back() == '/';
    if (empty)
        content.remove_suffix(1);
    std::size_t name_end = 0;
    while (name_end < content.size() && !is_xml_space(content[name_end]))
        ++name_end;
    std::string_view name = content.substr(0, name_end);
    if (name.empty())
        return fail("an element name is missing after '<'");
    // An empty element is never put on the stack: no End event follows it, and it does not count
    // towards the depth limit.
    if (!empty) {
        if (m_open_ends.size() >= m_limits.max_depth)
            return fail(fmt::format("elements are nested deeper than {} levels", m_limits.max_depth));
        // The name is copied because the view points into the buffer, which later refills
        // overwrite.
        m_open_names.append(name);
        m_open_ends.push_back(m_open_names.size());
    }
    m_event = XmlEvent { empty ? XmlEventKind::Empty : XmlEventKind::Start, name, content.substr(name_end), {} };
    return m_event;
}

const XmlEvent& XmlTokenizer::read_end_tag()
{
    std::size_t offset = 2;
    while (true) {
        const char* data = m_buffer.data() + m_pos;
        const auto* gt = static_cast<const char*>(std::memchr(data + offset, '>', m_len - m_pos - offset));
        if (gt) {
            offset = static_cast<std::size_t>(gt - data);
            break;
        }
        offset = m_len - m_pos;
        if (offset > m_limits.max_tag_bytes)
            return fail(fmt::format("a tag is longer than {} bytes", m_limits.max_tag_bytes));
        std::size_t keep = m_pos;
        if (!fill(keep))
            return fail("unexpected end of input inside a closing tag");
    }
    // Trimming lets "</tv >" close <tv>.
    std::string_view name = trim_xml(std::string_view(m_buffer.data() + m_pos + 2, offset - 2));
    m_pos += offset + 1;
    if (m_open_ends.empty())
        return fail(fmt::format("closing tag </{}> matches no open element", name));
    std::size_t begin = m_open_ends.size() > 1 ? m_open_ends[m_open_ends.size() - 2] : 0;
    std::string_view open = std::string_view(m_open_names).substr(begin);
    // The comparison uses the full name with its prefix, so "</x:tv>" does not close <tv>.
    if (open != name)
        return fail(fmt::format("closing tag </{}> does not match the open element <{}>", name, open));
    m_open_ends.pop_back();
    // Cutting the joined names back to begin removes just the innermost one and keeps them in step
    // with m_open_ends.
    m_open_names.resize(begin);
    if (m_open_ends.empty())
        m_root_closed = true;
    m_event = XmlEvent { XmlEventKind::End, name, {}, {} };
    return m_event;
}

const XmlEvent& XmlTokenizer::read_cdata()
{
    m_pos += 9;
    bool spilled = false;
    // m_spill may still hold an earlier long text or section, and the pieces below are appended to
    // it.
    m_spill.clear();
    while (true) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_len;
        // A section that lies wholly in the buffer is returned as a view without copying; once a
        // refill was needed, the pieces are gathered in m_spill. Bytes beyond the limit are
        // dropped, but the search goes on to the terminator.
        if (const char* found = find_sequence(begin, end, "]]>")) {
            std::string_view piece(begin, static_cast<std::size_t>(found - begin));
            m_pos += piece.size() + 3;
            std::string_view text = piece;
            if (spilled) {
                append_capped(m_spill, piece, m_limits.max_text_bytes);
                text = m_spill;
            } else if (text.size() > m_limits.max_text_bytes) {
                text = utf8_prefix(text, m_limits.max_text_bytes);
            }
            m_event = XmlEvent { XmlEventKind::CData, {}, {}, text };
            return m_event;
        }
        // Keep two bytes back: the terminator may straddle the refill.
        std::size_t movable = static_cast<std::size_t>(end - begin);
        movable = movable > 2 ? movable - 2 : 0;
        append_capped(m_spill, std::string_view(begin, movable), m_limits.max_text_bytes);
        spilled = true;
        m_pos += movable;
        std::size_t keep = m_pos;
        if (!fill(keep))
            return fail("unexpected end of input inside a CDATA section");
    }
}

bool XmlTokenizer::skip_until(std::string_view terminator)
{
    while (true) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_len;
        if (const char* found = find_sequence(begin, end, terminator)) {
            m_pos = static_cast<std::size_t>(found - m_buffer.data()) + terminator.size();
            return true;
        }
        // All but the last terminator.size() - 1 bytes are given up, two for "-->", since a
        // terminator may have begun there. As m_pos moves on before each refill, a long comment
        // takes no more memory than a short one.
        if (m_len - m_pos >= terminator.size())
            m_pos = m_len - (terminator.size() - 1);
        std::size_t keep = m_pos;
        if (!fill(keep))
            return false;
    }
}

bool XmlTokenizer::skip_declaration()
{
    // In <!DOCTYPE tv [<!ENTITY a "x">]> the first '>' is at depth 1 and is passed over; the last
    // one, at depth 0, ends the declaration. Brackets and '>' inside quotes do not count.
    m_pos += 2;
    char quote = 0;
    std::size_t depth = 0;
    while (true) {
        while (m_pos < m_len) {
            char c = m_buffer[m_pos++];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0)
                    --depth;
            } else if (c == '>' && depth == 0) {
                return true;
            }
        }
        std::size_t keep = m_pos;
        if (!fill(keep))
            return false;
    }
}

}
