#pragma once

#include <string_view>

namespace dravik {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Every received text passes here, so it runs at SIMD speed.
bool is_valid_utf8(std::string_view text);

}
