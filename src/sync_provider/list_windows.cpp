/*
 * Scans JSON text from left to right and hands out runs of list elements as offsets into it. The
 * constructor finds the opening bracket or gives up; next() then resumes at m_at, adds elements to
 * the open window until it is large enough, and returns it. Once m_done is set no more windows
 * come, and m_plain turns true only when nothing but white space follows the closing bracket.
 */
#include "sync_provider/list_windows.h"

#include "core/byte_search.h"

namespace kemra::sync_provider {

namespace {

std::size_t skip_space(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_json_space(text[at]))
        ++at;
    return at;
}

}

std::size_t next_quote_or_backslash(std::string_view text, std::size_t from)
{
    const char* stop = find_first_byte_of<'"', '\\'>(text.data() + from, text.data() + text.size());
    return static_cast<std::size_t>(stop - text.data());
}

ListWindows::ListWindows(std::string_view text, std::size_t window_bytes)
    : m_text(text)
    , m_window_bytes(window_bytes)
{
    m_at = skip_space(text, 0);
    if (m_at == text.size() || text[m_at] != '[') {
        m_done = true;
        return;
    }
    m_window_open = m_at;
    m_at = skip_space(text, m_at + 1);
    if (m_at < text.size() && text[m_at] == ']') {
        m_done = true;
        m_plain = skip_space(text, m_at + 1) == text.size();
    }
}

std::optional<ListWindow> ListWindows::next()
{
    while (!m_done) {
        // One element: up to the comma or the bracket at its own level.
        std::size_t at = skip_space(m_text, m_at);
        std::size_t element = at;
        std::size_t depth = 0;
        bool in_string = false;
        for (; at < m_text.size(); ++at) {
            char c = m_text[at];
            // Plain string bytes are jumped over: `at` lands one short of the next quote or
            // backslash, and the loop's ++at makes up the difference.
            if (in_string) {
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    in_string = false;
                else
                    at = next_quote_or_backslash(m_text, at) - 1;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                if (++depth > m_window_deepest)
                    m_window_deepest = depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        // An escape at the very end can carry `at` past the size, hence ">=". A "}" at depth 0 or
        // the empty element in "[1,]" also ends the cutting, and elements gathered since the last
        // window are not handed out.
        if (at >= m_text.size() || at == element || (m_text[at] != ',' && m_text[at] != ']')) {
            m_done = true;
            return std::nullopt;
        }
        bool last = m_text[at] == ']';
        m_at = at + 1;
        if (last) {
            m_done = true;
            m_plain = skip_space(m_text, m_at) == m_text.size();
            if (!m_plain)
                return std::nullopt;
        }
        // With 5 bytes per window, "[10,20,30]" gives {0, 6, 1} and {6, 9, 1}: the comma at 6
        // closes one window and opens the next.
        if (last || at - m_window_open >= m_window_bytes) {
            ListWindow window { m_window_open, at, m_window_deepest + 1 };
            m_window_open = at;
            m_window_deepest = 0;
            return window;
        }
    }
    return std::nullopt;
}

}
