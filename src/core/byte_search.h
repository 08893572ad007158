#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kemra {

// The first byte in [from, end) equal to one of `Bytes`, or `end`. Eight bytes
// at a time where the byte order allows it: the texts scanned this way mostly
// end within a few words, where library searches would each cost more than
// the whole look.
template <char... Bytes>
const char* find_first_byte_of(const char* from, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ONES = 0x0101010101010101ull;
        constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
        // The lowest flagged byte of each is exactly the first byte equal to `c`.
        auto equal_bytes = [](std::uint64_t word, unsigned char c) {
            const std::uint64_t x = word ^ (ONES * c);
            return (x - ONES) & ~x & HIGHS;
        };
        while (end - from >= 8) {
            std::uint64_t word;
            std::memcpy(&word, from, 8);
            const std::uint64_t found = (equal_bytes(word, static_cast<unsigned char>(Bytes)) | ...);
            if (found)
                return from + (std::countr_zero(found) >> 3);
            from += 8;
        }
    }
    while (from < end && ((*from != Bytes) && ...))
        ++from;
    return from;
}

}
