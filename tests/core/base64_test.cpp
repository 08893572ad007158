/*
 * Checks the base64 functions against fixed pairs of bytes and text in both directions, then
 * checks which text decoding refuses.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

TEST(Base64Test, RoundTripsEveryLengthAndByte)
{
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The last input starts with a zero byte, so its length is given; without it the string would
    // end at once.
    for (const auto& c : { Case { "", "" }, Case { "f", "Zg==" }, Case { "fo", "Zm8=" }, Case { "foo", "Zm9v" },
             Case { "foob", "Zm9vYg==" }, Case { std::string("\x00\xff\xfe", 3), "AP/+" } }) {
        EXPECT_EQ(base64_encode(c.bytes), c.text);
        // Appending must keep what the string already holds.
        std::string prefixed = "data:,";
        base64_append(prefixed, c.bytes);
        EXPECT_EQ(prefixed, std::string("data:,") + c.text);
        EXPECT_EQ(base64_decode(c.text).value(), c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    EXPECT_EQ(base64_decode(base64_encode(all)).value(), all);
    EXPECT_EQ(base64_decode("Zg").value(), "f") << "padding may be left out";
}

TEST(Base64Test, RefusesTextOutsideTheAlphabet)
{
    for (const char* bad : { "Zm9v!", "Z", "Zm 9v", "Zm9v\n" })
        EXPECT_FALSE(base64_decode(bad)) << bad;
}

}
}
