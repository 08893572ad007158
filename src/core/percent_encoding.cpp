/*
 * Converts between raw bytes and their %XX form one byte at a time, so a multi-byte UTF-8
 * character becomes several escapes.
 */
#include "core/percent_encoding.h"

namespace kemra {

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_encode(std::string_view text)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so c >> 4 stays within 0 to 15 for bytes above 0x7F: 0xE9 gives "%E9".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = text[i] == '%' && i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
        // A valid first digit also proves that i + 2 is inside the text.
        int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Together with the loop's increment this passes the whole escape, so "%2541" is
            // decoded once, to "%41".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}
