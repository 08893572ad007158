#pragma once

#include <cstdint>
#include <string_view>

namespace kemra {

// SipHash with c compression and d finalisation rounds over the bytes, keyed
// with k0 and k1 (SipHash-2-4 is siphash<2, 4>).
template <int C, int D>
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

extern template std::uint64_t siphash<1, 3>(std::string_view, std::uint64_t, std::uint64_t);
extern template std::uint64_t siphash<2, 4>(std::string_view, std::uint64_t, std::uint64_t);

}
