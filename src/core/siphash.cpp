/*
 * Computes a keyed 64-bit hash by mixing each eight-byte word into four state words, then folding
 * the state by XOR.
 */
#include "core/siphash.h"

namespace kemra {

namespace {

constexpr std::uint64_t rotl(std::uint64_t value, int bits)
{
    // bits must lie in 1..63, since shifting a 64-bit value by 64 is undefined.
    return (value << bits) | (value >> (64 - bits));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

std::uint64_t load_le(const unsigned char* p, std::size_t count)
{
    // Builds the word byte by byte, so the host's byte order does not matter: 01 02 gives 0x0201.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

}

template <int C, int D>
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1)
{
    State s { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t full = bytes.size() / 8 * 8;
    auto compress = [&](std::uint64_t word) {
        s.v3 ^= word;
        for (int i = 0; i < C; ++i)
            s.round();
        s.v0 ^= word;
    };
    for (std::size_t i = 0; i < full; i += 8)
        compress(load_le(data + i, 8));
    // Compressed even when no bytes are left, to mix in the length: 11 bytes leave three in the
    // tail and put 0x0b in the top byte.
    compress(load_le(data + full, bytes.size() - full) | (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56));
    s.v2 ^= 0xff;
    for (int i = 0; i < D; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The body is visible only here, so each C, D pair in use needs a line.
template std::uint64_t siphash<1, 3>(std::string_view, std::uint64_t, std::uint64_t);
template std::uint64_t siphash<2, 4>(std::string_view, std::uint64_t, std::uint64_t);

}
