#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kemra::sync_provider {

// A run of whole elements of a JSON list: `open` is the bracket or comma
// before its first element, `close` the comma or bracket after its last.
struct ListWindow {
    std::size_t open;
    std::size_t close;
};

// Cuts the elements of the list in `text` into windows of about
// `window_bytes` each, in order and covering every element. Only the
// structure is looked at, never a value: none when the text is not plainly
// one list (something but white space around it or between its elements, an
// empty element, a list that does not close), which the strict reader then
// reads whole to say why. An empty list gives no windows.
std::optional<std::vector<ListWindow>> list_windows(std::string_view text, std::size_t window_bytes);

}
