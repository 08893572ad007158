#pragma once

#include <string>
#include <string_view>

namespace kemra {

// Lower-cases A-Z only: protocol tokens, charset labels and file extensions,
// where locale rules (a Turkish dotless i) must not apply.
inline std::string ascii_lower(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// `text` without the C locale's white space (space, \t, \n, \v, \f, \r) at
// either end.
inline std::string_view trim_ascii_space(std::string_view text)
{
    constexpr std::string_view WHITESPACE = " \t\n\r\f\v";
    auto first = text.find_first_not_of(WHITESPACE);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(WHITESPACE) - first + 1);
}

}
