/*
 * Cuts a growing JSON list with a state machine that keeps its place between pieces, so a string,
 * an escape or a nested value may be split anywhere. Text collects in one pending buffer, of which
 * only the new part is scanned, and finished elements leave it as windows. The phase moves from
 * Before through Elements to After, or to Stopped, which it never leaves. The last window goes out
 * when the closing bracket arrives, so the final answer counts only after the last piece.
 */
#include "sync_provider/list_pieces.h"

#include "sync_provider/list_windows.h"

namespace kemra::sync_provider {

ListPieces::ListPieces(std::size_t window_bytes, ReadWindow read)
    : m_window_bytes(window_bytes)
    , m_read(std::move(read))
{
}

bool ListPieces::add(std::string_view piece)
{
    std::size_t at = 0;
    if (m_phase == Phase::Before) {
        while (at < piece.size() && is_json_space(piece[at]))
            ++at;
        if (at == piece.size())
            return true;
        if (piece[at] != '[') {
            m_phase = Phase::Stopped;
            return false;
        }
        m_phase = Phase::Elements;
        m_pending.assign("[");
        // The opening bracket counts as scanned, so depth 0 means between the list's own elements.
        m_scanned = 1;
        ++at;
    }
    if (m_phase == Phase::Elements) {
        m_pending.append(piece.substr(at));
        scan();
        return m_phase != Phase::Stopped;
    }
    if (m_phase == Phase::After) {
        for (; at < piece.size(); ++at) {
            if (!is_json_space(piece[at])) {
                m_phase = Phase::Stopped;
                return false;
            }
        }
        return true;
    }
    return false;
}

bool ListPieces::finish() const
{
    // A text that never closes its list, or holds only white space, ends in another phase and
    // answers false.
    return m_phase == Phase::After;
}

void ListPieces::scan()
{
    for (std::size_t at = m_scanned; at < m_pending.size(); ++at) {
        char c = m_pending[at];
        if (m_in_string) {
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_in_string = false;
            } else {
                // Most of a list is text: jump to the next quote or backslash.
                at = next_quote_or_backslash(m_pending, at) - 1;
            }
            continue;
        }
        if (c == '"') {
            m_in_string = true;
        } else if (c == '[' || c == '{') {
            if (++m_depth > m_deepest)
                m_deepest = m_depth;
        } else if (c == ']' || c == '}') {
            if (m_depth == 0) {
                // "[]" is accepted without handing over a window, while "[1,]" stops the cutting
                // because an element came before the comma.
                bool empty_list = c == ']' && !m_any_element && !m_element_has_text;
                if (c != ']' || (!m_element_has_text && !empty_list)) {
                    m_phase = Phase::Stopped;
                    return;
                }
                if (!empty_list && !cut(at))
                    return;
                // What follows the list may only be white space.
                std::size_t rest = empty_list ? at + 1 : 1;
                // After a cut the buffer is "[" and the rest, hence the start at 1; an empty list
                // was not cut, so its rest starts past the bracket.
                for (; rest < m_pending.size(); ++rest) {
                    if (!is_json_space(m_pending[rest])) {
                        m_phase = Phase::Stopped;
                        return;
                    }
                }
                m_pending.clear();
                m_phase = Phase::After;
                return;
            }
            --m_depth;
        } else if (c == ',' && m_depth == 0) {
            if (!m_element_has_text) {
                m_phase = Phase::Stopped;
                return;
            }
            m_any_element = true;
            m_element_has_text = false;
            // Checked only at commas between elements, so a window can exceed the size by up to an
            // element. With a size of 8, "[10,20,30,40" is cut at index 9 into "[10,20,30]" and
            // "[40".
            if (at >= m_window_bytes) {
                if (!cut(at))
                    return;
                at = 0; // m_pending is "[" and what followed the comma
            }
            continue;
        }
        // Brackets and opening quotes get here too, so {} or "" counts as an element.
        if (!is_json_space(c))
            m_element_has_text = true;
    }
    // The early returns skip this, which is fine as their phases never scan again.
    m_scanned = m_pending.size();
}

// Hands the elements before the separator at `separator` over as one list
// and keeps "[" and what follows the separator. The list keeps the pending
// buffer rather than a copy of it.
bool ListPieces::cut(std::size_t separator)
{
    // Overwrites whatever buffer the last read left here. A separator at the very end leaves just
    // "[".
    m_window.assign("[").append(m_pending, separator + 1);
    m_pending.resize(separator);
    m_pending.push_back(']');
    std::swap(m_pending, m_window);
    // The depth was counted inside the list, so its own brackets add one: [{"a":[1]}] gives 2 + 1
    // = 3.
    if (!m_read(m_window, m_deepest + 1)) {
        m_phase = Phase::Stopped;
        return false;
    }
    m_deepest = 0;
    return true;
}

}
