#pragma once

#include <cstddef>
#include <string_view>

namespace kemra {

// Compares two secrets without an early exit, so the time taken does not tell
// how many leading bytes of a guess were right. Only the length may show.
inline bool constant_time_equals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}
