#pragma once

#include <cstddef>
#include <string_view>

namespace kemra {

// `text` (UTF-8) without the Unicode white space at both ends: the ASCII
// spaces and controls \t \n \v \f \r, NEL, no-break space, the ogham space,
// U+2000..U+200A, the line and paragraph separators, the narrow no-break and
// mathematical spaces and the ideographic space.
std::string_view trim_unicode_space(std::string_view text);

// Bytes of the one white space character `text` starts with, 0 if none.
std::size_t leading_unicode_space(std::string_view text);

}
