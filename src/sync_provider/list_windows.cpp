#include "sync_provider/list_windows.h"

namespace kemra::sync_provider {

namespace {

bool is_json_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_json_space(text[at]))
        ++at;
    return at;
}

}

std::optional<std::vector<ListWindow>> list_windows(std::string_view text, std::size_t window_bytes)
{
    std::size_t at = skip_space(text, 0);
    if (at == text.size() || text[at] != '[')
        return std::nullopt;
    std::vector<ListWindow> windows;
    std::size_t window_open = at;
    at = skip_space(text, at + 1);
    if (at < text.size() && text[at] == ']')
        return skip_space(text, at + 1) == text.size() ? std::optional(windows) : std::nullopt;

    while (true) {
        // One element: up to the comma or the bracket at its own level.
        at = skip_space(text, at);
        std::size_t element = at;
        std::size_t depth = 0;
        bool in_string = false;
        for (; at < text.size(); ++at) {
            char c = text[at];
            if (in_string) {
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        if (at >= text.size() || at == element || (text[at] != ',' && text[at] != ']'))
            return std::nullopt;
        bool last = text[at] == ']';
        if (last || at - window_open >= window_bytes) {
            windows.push_back({ window_open, at });
            window_open = at;
        }
        if (last)
            return skip_space(text, at + 1) == text.size() ? std::optional(std::move(windows)) : std::nullopt;
        ++at;
    }
}

}
