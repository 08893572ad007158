/*
 * Checks the JSON reader and its guard against deep nesting. Depth is counted in two ways, over
 * raw text and over a built value, and both counts must agree and stop just past a bound.
 * parse_json refuses text nested too deep, while parse_json_pruned drops the deep parts and
 * reports where the first one was. For text within the limit, nlohmann's own parser supplies the
 * expected values.
 */
#include "core/json_parse.h"

#include <gtest/gtest.h>

namespace kemra {
namespace {

// A depth of 3 gives "[[[]]]", so the argument is exactly the nesting depth of the text.
std::string nested_arrays(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonParse, DepthCountsBracketsOutsideStrings)
{
    // Objects and arrays count alike: in the fourth case the outer array is 1, the object 2 and
    // the empty object inside it 3. Brackets within a string add nothing, even when the string
    // never ends.
    const std::pair<std::string, std::size_t> cases[] = {
        { "", 0 },
        { "12", 0 },
        { "[]", 1 },
        { R"([[], {"a": {}}])", 3 },
        { R"(["[[[{{", "]]]"])", 1 },
        { R"(["a\"[[", 1])", 1 },        // an escaped quote does not end the string
        { R"(["a\\", [[1]]])", 3 },      // an escaped backslash does not escape the quote
        { R"(["a\\\"[", [1]])", 2 },
        { R"(["unterminated [[[)", 1 },
    };
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(json_nesting_depth(text, 100), depth) << text;
    // The count stops once it passes the bound: a huge text is not walked to its end.
    EXPECT_EQ(json_nesting_depth(nested_arrays(100'000), 512), 513u);
}

TEST(JsonParse, ABuiltValueNestsAsDeepAsItsText)
{
    for (const char* text : { "12", "[]", "{}", R"([[], {"a": {}}])", R"({"a": 1, "b": [[[2]], 3]})", R"(["[[["])" })
        EXPECT_EQ(json_value_depth(Json::parse(text), 100), json_nesting_depth(text, 100)) << text;
    // The count stops once it passes the bound.
    auto deep = Json::parse(nested_arrays(600));
    // 600 levels against a bound of 511 stop at 512, one past it; with a bound of 600 the bound is
    // reached but not passed, so the count is exact.
    EXPECT_EQ(json_value_depth(deep, 511), 512u);
    EXPECT_EQ(json_value_depth(deep, 600), 600u);
}

TEST(JsonParse, RefusesNestingPastTheLimit)
{
    // The limit itself is still allowed. The object around the arrays takes one level, so one
    // array fewer fits inside it.
    EXPECT_TRUE(parse_json(nested_arrays(MAX_JSON_DEPTH)));
    EXPECT_TRUE(parse_json(R"({"a": )" + nested_arrays(MAX_JSON_DEPTH - 1) + "}"));
    for (std::size_t depth : { MAX_JSON_DEPTH + 1, std::size_t { 100'000 } }) {
        auto parsed = parse_json(nested_arrays(depth));
        ASSERT_FALSE(parsed) << depth;
        EXPECT_EQ(parsed.error().message, "nested deeper than 512 levels");
    }
    EXPECT_EQ(parse_json(R"({"a": )" + nested_arrays(MAX_JSON_DEPTH) + "}").error().message,
        "nested deeper than 512 levels");
    EXPECT_EQ(parse_json("[1, 2").error().message, "not JSON text");
    // The message names the bound that was passed in, not the default.
    EXPECT_EQ(parse_json("[1]", 0).error().message, "nested deeper than 0 levels");
}

// The fast reader must build exactly what nlohmann's parser builds, number
// kinds included: callers test is_number_unsigned() and compare values.
TEST(JsonParse, BuildsWhatNlohmannBuilds)
{
    // The integers lie on both sides of the signed and unsigned 64-bit limits, where the kind of
    // number changes; a repeated key and a byte order mark must also come out as nlohmann treats
    // them.
    const char* cases[] = {
        R"({"cmd": "sql|execute", "args": {"values": [1, -1, 0, 2.5, -0.0, 1e3, true, false, null]}})",
        R"([9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808])",
        R"([123456789012345678901234567890, 1.7976931348623157e308])",
        R"({"a": 1, "a": 2, "b": {"a": [3]}})",
        R"(["caf\u00e9 \ud83d\ude00", "line\nbreak \"quoted\" \\ slash \/", "Первый канал", ""])",
        "\xEF\xBB\xBF[1]",
        R"("text")",
        "  42  ",
    };
    for (const char* text : cases) {
        auto expected = Json::parse(text);
        auto parsed = parse_json(text);
        ASSERT_TRUE(parsed) << text;
        // Comparing values is not enough, because nlohmann holds 1 and 1.0 to be equal; the dumped
        // text tells them apart.
        EXPECT_EQ(parsed.value().dump(), expected.dump()) << text;
        EXPECT_EQ(parsed.value(), expected) << text;
    }
    auto kinds = parse_json("[5, -5, 5.0]").release_value();
    EXPECT_TRUE(kinds[0].is_number_unsigned());
    // is_number_integer() is also true for unsigned numbers, so both tests are needed to prove a
    // signed one.
    EXPECT_TRUE(kinds[1].is_number_integer() && !kinds[1].is_number_unsigned());
    EXPECT_TRUE(kinds[2].is_number_float());

    for (const char* text : { "[1,]", "{\"a\" 1}", "\"\xff\"", "nul", "[1] [2]", "" })
        EXPECT_EQ(parse_json(text).error().message, "not JSON text") << text;
}

TEST(JsonParse, PrunedParseNamesWhereTheTextIsTooDeep)
{
    // The value sits below two objects, so its own outermost bracket is level 3. With a limit of 3
    // that array stays but is emptied; with a limit of 2 the member goes altogether.
    auto message = [](const std::string& value) {
        return R"({"cmd": "plugin:store|set", "args": {"path": "p", "value": )" + value + R"(, "key": "k"}})";
    };
    auto pruned = parse_json_pruned(message(nested_arrays(100'000)), 3).release_value();
    EXPECT_TRUE(pruned.cut);
    EXPECT_EQ(pruned.first_cut, (std::vector<std::string> { "args", "value", "" }));
    EXPECT_EQ(pruned.value,
        Json::parse(R"({"cmd": "plugin:store|set", "args": {"path": "p", "value": [], "key": "k"}})"));

    // A member left out whole leaves no placeholder in its object.
    pruned = parse_json_pruned(message(R"([[1]])"), 2).release_value();
    EXPECT_EQ(pruned.first_cut, (std::vector<std::string> { "args", "value" }));
    EXPECT_EQ(pruned.value, Json::parse(R"({"cmd": "plugin:store|set", "args": {"path": "p", "key": "k"}})"));
    // The object inside the array is level 3 and is dropped, while the one under "d" is level 2
    // and stays: a cut in one branch leaves its siblings alone.
    pruned = parse_json_pruned(R"({"a": [{"b": {"c": 1}}], "d": {"e": 1}})", 2).release_value();
    EXPECT_EQ(pruned.first_cut, (std::vector<std::string> { "a", "" }));
    EXPECT_EQ(pruned.value, Json::parse(R"({"a": [], "d": {"e": 1}})"));

    // Level 3 is reached but not passed, so nothing is cut.
    pruned = parse_json_pruned(message("[1]"), 3).release_value();
    EXPECT_FALSE(pruned.cut);
    EXPECT_TRUE(pruned.first_cut.empty());
    EXPECT_FALSE(parse_json_pruned("{", 3));
}

}
}
