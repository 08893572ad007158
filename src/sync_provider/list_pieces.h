#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kemra::sync_provider {

// Cuts a JSON list that arrives in pieces into lists of whole elements of
// about `window_bytes` each ("[" elements "]"), handed to `read` as soon as
// they are complete. Only the structure is looked at, never a value (as
// list_windows does); a text that is not plainly one list, or a window that
// `read` refuses, stops the cutting, and the caller then reads the whole text.
class ListPieces {
public:
    // Answers whether the window read. `depth` is how deep the list nests,
    // its own brackets counted. `list` may be swapped for another buffer.
    using ReadWindow = std::function<bool(std::string& list, std::size_t depth)>;

    ListPieces(std::size_t window_bytes, ReadWindow read);

    // The next piece of the text; false once the cutting stopped.
    bool add(std::string_view piece);

    // After the last piece: whether the text was one list and every window of it read.
    bool finish() const;

private:
    enum class Phase { Before, Elements, After, Stopped };

    void scan();
    bool cut(std::size_t separator);

    std::size_t m_window_bytes;
    ReadWindow m_read;
    Phase m_phase = Phase::Before;
    std::string m_pending;  // "[" and the elements since the last window
    std::string m_window;   // the list handed to `read`
    std::size_t m_scanned = 0;
    std::size_t m_depth = 0;
    std::size_t m_deepest = 0; // since the last cut
    bool m_in_string = false;
    bool m_escaped = false;
    bool m_element_has_text = false;
    bool m_any_element = false;
};

}
