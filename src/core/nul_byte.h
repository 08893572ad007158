#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace kemra {

// C interfaces (libcurl, the file system) end a text at its first NUL byte, so
// a value holding one would be cut short and name something else than given:
// "invalid url: contains a NUL byte".
inline Result<void> refuse_nul_byte(std::string_view value, std::string_view what)
{
    if (value.find('\0') != std::string_view::npos)
        return Error::format("invalid {}: contains a NUL byte", what);
    return {};
}

// A text handed on through such an interface (an error text to the page) with
// each NUL byte written as the two characters "\0", so it arrives whole.
inline std::string show_nul_bytes(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return shown;
}

}
