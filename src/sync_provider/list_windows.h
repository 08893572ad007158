#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kemra::sync_provider {

// JSON's white space: space, tab, line feed and carriage return.
inline bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the next '"' or '\\' in `text` at or after `from` is, else text.size().
std::size_t next_quote_or_backslash(std::string_view text, std::size_t from);

// A run of whole elements of a JSON list: `open` is the bracket or comma
// before its first element, `close` the comma or bracket after its last.
struct ListWindow {
    std::size_t open;
    std::size_t close;
    std::size_t depth; // how deep the window nests read as a list, its brackets counted
};

// Cuts the elements of the list in `text` into windows of about
// `window_bytes` each, in order and covering every element, one window at a
// time so that the first is ready without a look at the rest. Only the
// structure is looked at, never a value. The cutting ends early where the
// text turns out not to be plainly one list (something but white space
// around it or between its elements, an empty element, a list that does not
// close), which the strict reader then reads whole to say why.
class ListWindows {
public:
    ListWindows(std::string_view text, std::size_t window_bytes);

    // The next window; none at the end of the list or where the cutting ended.
    std::optional<ListWindow> next();

    // Once next() gave none: whether the whole text was one list.
    bool plain() const { return m_plain; }

private:
    std::string_view m_text;
    std::size_t m_window_bytes;
    std::size_t m_at = 0;
    std::size_t m_window_open = 0;
    std::size_t m_window_deepest = 0;
    bool m_done = false;
    bool m_plain = false;
};

}
