/*
 * Turns bytes into base64 text and back. The encoder sizes its output once and fills it through a
 * raw pointer, and base64_encode is that same append onto an empty string. The decoder looks
 * characters up in a table built at compile time from the encoder's alphabet, then passes six bits
 * at a time through an accumulator that gives out a byte whenever eight are there.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace kemra {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decode_table()
{
    std::array<std::int8_t, 256> table {};
    for (auto& entry : table)
        entry = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto DECODE = decode_table();

}

void base64_append(std::string& out, std::string_view bytes)
{
    const std::size_t start = out.size();
    // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The code
    // below writes exactly that many, which keeps `next` inside the string.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* next = out.data() + start;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        *next++ = ALPHABET[(n >> 18) & 63];
        *next++ = ALPHABET[(n >> 12) & 63];
        *next++ = ALPHABET[(n >> 6) & 63];
        *next++ = ALPHABET[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *next++ = ALPHABET[(n >> 18) & 63];
        *next++ = ALPHABET[(n >> 12) & 63];
        *next++ = rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        *next++ = '=';
    }
}

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    base64_append(out, bytes);
    return out;
}

Result<std::string> base64_decode(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One character left over carries 6 bits, too few for a byte; two or three carry one or two
    // bytes.
    if (text.size() % 4 == 1)
        return Error { "invalid base64: truncated text" };
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto value = DECODE[static_cast<unsigned char>(c)];
        if (value < 0)
            return Error { "invalid base64: unexpected character" };
        // Bits already given out are not masked away: they shift off the top, and the 0xff below
        // hides the rest.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // Leftover bits are dropped: "QQ" holds 12 bits, the byte 0x41 and four spare ones.
    return out;
}

}
