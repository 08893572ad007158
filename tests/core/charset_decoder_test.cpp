#include "core/charset_decoder.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

// Decodes `bytes` handed over in pieces of `piece` bytes.
std::string decode_in_pieces(const std::string& encoding, std::string_view bytes, std::size_t piece,
    std::uint64_t* replaced = nullptr)
{
    auto decoder = CharsetDecoder::open(encoding);
    EXPECT_TRUE(decoder) << encoding;
    if (!decoder)
        return {};
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        decoder->decode(bytes.substr(at, piece), out);
    decoder->finish(out);
    if (replaced)
        *replaced = decoder->replaced();
    return out;
}

TEST(CharsetDecoder, SequencesCutBetweenPiecesComeOutWhole)
{
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string text;
        std::uint64_t replaced;
    };
    const Case cases[] = {
        { "CP1251", "\xCF\xE5\xF0\xE2\xFB\xE9 \xEA\xE0\xED\xE0\xEB", "Первый канал", 0 },
        { "CP1252", "\xA3" "5 \x93quoted\x94 \x80", "£5 “quoted” €", 0 },
        { "EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC\xA5\xC6\xA5\xEC\xA5\xD3", "日本語テレビ", 0 },
        { "GB18030", "a\xA2\xE3" "b", "a€b", 0 },
        // A stateful encoding: the shifts before and after the text produce nothing.
        { "ISO-2022-JP", "\x1B$BF|K\\\x1B(B!", "日本!", 0 },
        // Bytes the encoding does not define, and a sequence the input cuts off.
        { "CP1252", "a\x81" "b", "a\xEF\xBF\xBD" "b", 1 },
        { "EUC-JP", "ok\xC6", "ok\xEF\xBF\xBD", 1 },
    };
    for (const auto& c : cases) {
        for (std::size_t piece : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 3 }, c.bytes.size() }) {
            std::uint64_t replaced = 0;
            EXPECT_EQ(decode_in_pieces(c.encoding, c.bytes, piece, &replaced), c.text) << c.encoding << " " << piece;
            EXPECT_EQ(replaced, c.replaced) << c.encoding << " " << piece;
        }
    }
}

TEST(CharsetDecoder, LongInputAndUnknownNames)
{
    // Far more output than input: every byte becomes three.
    std::string euros(100'000, '\x80');
    std::string out = decode_in_pieces("CP1252", euros, 65'536);
    ASSERT_EQ(out.size(), 300'000u);
    EXPECT_EQ(out.substr(299'997), "€");

    EXPECT_FALSE(CharsetDecoder::open("x-no-such-encoding"));
}

}
}
