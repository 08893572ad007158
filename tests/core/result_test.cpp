/*
 * Checks how errors travel through Result and how strictly JSON is decoded into C++ types. Two
 * small functions chain through KEMRA_TRY to show a value passing on and an error leaving early.
 * The decoding tests then compare exact messages, since the wording tells a wrong length from a
 * wrong kind.
 */
#include "core/json_decode.h"
#include "core/result.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

Result<int> parse_positive(int value)
{
    if (value <= 0)
        return Error::format("Failed to parse: {} is not positive", value);
    return value;
}

Result<int> doubled(int value)
{
    // KEMRA_TRY yields the value or returns the error from this function, so 4 becomes 8 while -1
    // never reaches the multiplication.
    int checked = KEMRA_TRY(parse_positive(value));
    return checked * 2;
}

TEST(Result, TryPassesValuesOnAndReturnsErrorsEarly)
{
    EXPECT_EQ(doubled(4).value(), 8);
    auto failed = doubled(-1);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Failed to parse: -1 is not positive");
}

TEST(DecodeJson, IntegersAreCheckedForKindAndRange)
{
    EXPECT_EQ(decode_json<std::int32_t>(Json(-5)).value(), -5);
    EXPECT_EQ(decode_json<std::uint32_t>(Json(4294967295u)).value(), 4294967295u);
    EXPECT_FALSE(decode_json<std::uint32_t>(Json(-1)).has_value());
    // This is 2^32, which plain narrowing to 32 bits would turn into 0.
    EXPECT_FALSE(decode_json<std::int32_t>(Json(4294967296LL)).has_value());
    // Nothing is coerced: 2.5 is not truncated, "3" is not parsed and 0 is not taken for false.
    EXPECT_FALSE(decode_json<std::int32_t>(Json(2.5)).has_value());
    EXPECT_FALSE(decode_json<std::int32_t>(Json("3")).has_value());
    EXPECT_FALSE(decode_json<bool>(Json(0)).has_value());
    EXPECT_EQ(decode_json<double>(Json(3)).value(), 3.0);
}

TEST(DecodeJson, ListsPairsAndTuplesAreReadWhole)
{
    using Pairs = std::vector<std::pair<std::string, Json>>;
    // An empty second string means that decoding must succeed.
    const std::pair<const char*, const char*> pairs[] = {
        { R"([["volume", 50], ["mute", true]])", "" },
        { "[]", "" },
        { R"([["volume", 50, "extra"]])", "invalid length 3, expected a tuple of size 2" },
        { R"([["volume"]])", "invalid length 1, expected a tuple of size 2" },
        { "[[]]", "invalid length 0, expected a tuple of size 2" },
        { R"([[50, "volume"]])", "invalid type: number, expected a string" },
        { R"([["volume", 50], {"mute": true}])", "invalid type: object, expected a tuple of size 2" },
        { R"({"volume": 50})", "invalid type: object, expected an array" },
    };
    for (const auto& [text, error] : pairs) {
        auto decoded = decode_json<Pairs>(Json::parse(text));
        EXPECT_EQ(decoded ? "" : decoded.error().message, error) << text;
    }
    // The second half of a pair is plain Json, so a nested object arrives undecoded.
    auto read = decode_json<Pairs>(Json::parse(R"([["volume", 50], ["title", {"a": [1]}]])")).release_value();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], (std::pair<std::string, Json> { "title", Json::parse(R"({"a": [1]})") }));

    using Triple = std::tuple<std::string, std::int32_t, bool>;
    EXPECT_EQ(decode_json<Triple>(Json::parse(R"(["a", 1, true])")).value(), (Triple { "a", 1, true }));
    // The message of a failing element is passed up as it is, without its position.
    EXPECT_EQ(decode_json<Triple>(Json::parse(R"(["a", 1.5, true])")).error().message,
        "invalid type: number, expected an integer");
    EXPECT_EQ(decode_json<Triple>(Json::parse(R"(["a", 1])")).error().message,
        "invalid length 2, expected a tuple of size 3");
    EXPECT_EQ(decode_json<std::vector<std::string>>(Json::parse(R"(["a", 2])")).error().message,
        "invalid type: number, expected a string");
}

}
}
