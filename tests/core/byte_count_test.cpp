/*
 * Compares the text made for a byte count with a table of expected texts.
 */
#include "core/byte_count.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

TEST(ByteCount, NamesTheLargestUnitThatDividesExactly)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // 1536 is one and a half KiB, so it stays in bytes, while 1 MiB and 1 KiB together make 1025
    // KiB.
    const Case cases[] = {
        { 0, "0 bytes" },
        { 1, "1 byte" },
        { 1000, "1000 bytes" },
        { 1024, "1 KiB" },
        { 1536, "1536 bytes" },
        { 512 * 1024, "512 KiB" },
        { std::uint64_t(8) << 20, "8 MiB" },
        { (std::uint64_t(1) << 20) + 1024, "1025 KiB" },
        { std::uint64_t(4) << 30, "4 GiB" },
        { std::uint64_t(3) << 40, "3 TiB" },
        { std::uint64_t(2048) << 40, "2048 TiB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(byte_count_text(c.bytes), c.text) << c.bytes;
}

}
}
