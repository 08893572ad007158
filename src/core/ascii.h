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

}
