/*
 * Trims white space by comparing either end of the text with whole UTF-8 encodings, with no
 * decoding; each helper measures one character and the trim loops cut it off.
 */
#include "core/unicode_space.h"

#include <array>

namespace kemra {

namespace {

// The encodings of the white space code points above U+007F.
constexpr std::array<std::string_view, 19> WIDE_SPACES = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

bool is_ascii_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::size_t trailing_space(std::string_view text)
{
    if (!text.empty() && is_ascii_space(text.back()))
        return 1;
    for (auto space : WIDE_SPACES) {
        // A match cannot start inside another character, as each entry begins with a UTF-8 lead
        // byte.
        if (text.ends_with(space))
            return space.size();
    }
    return 0;
}

}

std::size_t leading_unicode_space(std::string_view text)
{
    if (!text.empty() && is_ascii_space(text.front()))
        return 1;
    for (auto space : WIDE_SPACES) {
        if (text.starts_with(space))
            return space.size();
    }
    return 0;
}

std::string_view trim_unicode_space(std::string_view text)
{
    // A size of 0 means no space is left, or no text, and ends the loop.
    while (auto size = leading_unicode_space(text))
        text.remove_prefix(size);
    while (auto size = trailing_space(text))
        text.remove_suffix(size);
    return text;
}

}
