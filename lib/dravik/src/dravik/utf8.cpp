#include "dravik/utf8.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace dravik {

namespace {

// Ids and namespaces are short ASCII texts: a word-at-a-time look is cheaper
// for them than the call into the SIMD validator.
bool is_ascii(std::string_view text)
{
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i)
        high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
}

}

bool is_valid_utf8(std::string_view text)
{
    if (text.size() <= 64 && is_ascii(text))
        return true;
    return simdjson::validate_utf8(text.data(), text.size());
}

}
