/*
 * Copies valid input whole in one step; otherwise walks it, keeping each valid sequence and
 * replacing the rest byte by byte.
 */
#include "core/lossy_utf8.h"

#include <simdjson.h>

namespace kemra {

std::string lossy_utf8(std::string_view bytes)
{
    if (simdjson::validate_utf8(bytes.data(), bytes.size()))
        return std::string(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = 1;
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        if (i + length <= bytes.size() && simdjson::validate_utf8(bytes.data() + i, length)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Steps one byte, not length, so a good character behind a broken lead survives: C3 41
            // gives U+FFFD, then "A".
            i += 1;
        }
    }
    return out;
}

}
