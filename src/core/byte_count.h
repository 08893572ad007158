#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace kemra {

// A byte count in the largest binary unit that divides it exactly: "8 MiB",
// "4 GiB", "512 KiB", "1000 bytes". Exact, so a limit reads as it was set.
inline std::string byte_count_text(std::uint64_t bytes)
{
    constexpr const char* UNITS[] = { "KiB", "MiB", "GiB", "TiB" };
    if (bytes == 0 || bytes % 1024 != 0)
        return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    int unit = -1;
    while (unit + 1 < 4 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return fmt::format("{} {}", bytes, UNITS[unit]);
}

}
