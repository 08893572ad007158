/*
 * Checks how provider answers become category and stream records, and how single values of a
 * record become text, channel numbers, category ids and a yes or no on an image address. Two
 * helpers reduce a reading to one string, either "<read>" or the error message, so that tables of
 * bodies can be checked in a loop. The first test reads lists that succeed, the second fixes what
 * a list is refused for, and the last sends values through a real reading before it hands them to
 * the field routines.
 */
#include "db_support/test_database.h"
#include "sync_provider/xtream_records.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

// The body comes in by value, so whatever the reader does with its argument, the table entry
// printed on a failure is still the original text.
std::string streams_error(std::string body)
{
    XtreamReader reader;
    auto streams = reader.streams(body);
    // The result itself is tested, not the list in it, so an empty list would also count as
    // "<read>".
    return streams ? "<read>" : streams.error().message;
}

std::string categories_error(std::string body)
{
    XtreamReader reader;
    auto categories = reader.categories(body);
    return categories ? "<read>" : categories.error().message;
}

TEST(XtreamRecords, FixtureListsRead)
{
    XtreamReader reader;
    auto categories_body = kemra::testing::read_fixture("sync/live_categories.json");
    auto categories = reader.categories(categories_body).release_value();
    // ASSERT ends the test here on a wrong size, since the indexing below would run past a shorter
    // list.
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].category_id, "1");
    EXPECT_EQ(categories[0].parent_id, 0);
    EXPECT_FALSE(categories[1].parent_id);
    EXPECT_EQ(categories[2].category_name, "Kids");

    auto streams_body = kemra::testing::read_fixture("sync/live_streams.json");
    auto streams = reader.streams(streams_body).release_value();
    ASSERT_EQ(streams.size(), 8u);
    // The id keeps the kind it had in the answer: a number, a string and even null are accepted,
    // and json_value_to_text makes text of it later.
    EXPECT_EQ(streams[0].stream_id.kind, JsonScalar::Kind::Number);
    EXPECT_EQ(json_value_to_text(streams[0].stream_id), "101");
    EXPECT_EQ(streams[0].tv_archive, 1);
    EXPECT_FALSE(streams[0].custom_sid);
    // An empty string is a value of its own: direct_source is present and empty, while custom_sid
    // above holds nothing.
    EXPECT_EQ(streams[0].direct_source, "");
    EXPECT_EQ(streams[1].stream_id.kind, JsonScalar::Kind::String);
    EXPECT_EQ(streams[2].stream_id.kind, JsonScalar::Kind::Null);
    EXPECT_FALSE(streams[4].category_id);
}

TEST(XtreamRecords, ReadersAreStrict)
{
    // The JSON reader's own words for malformed text.
    const std::string NUMBER = "Problem while parsing a number at line 1 column ";
    const std::string LITERAL = "The JSON element does not have the requested type. at line 1 column ";
    const std::string STRUCTURE = "The JSON document has an improper structure";
    // An error of "<read>" means that the body must read. An empty error means that it must fail,
    // in whatever words.
    struct Case {
        std::string body;
        std::string error; // the start of the reader's message
    };
    // An id may be a number or a string, but a name must be a string and tv_archive a whole number
    // of 32 bits: 3000000000 is above 2147483647 and fails as a value, while 1.0 fails as a type.
    // In the depth cases 510 arrays plus the list and the record make 512 levels and read, and 511
    // make 513 and fail.
    const Case streams[] = {
        { R"([{"stream_id": "15", "name": "A"}, {"stream_id": 15, "name": "B"}])", "<read>" },
        { R"([{"stream_id": 1, "name": "A", "tv_archive": null, "custom": [1, {"x": 2}]}])", "<read>" },
        { R"([{"stream_id": 1}])", "missing field `name`" },
        { R"([{"name": "A"}])", "missing field `stream_id`" },
        { R"([{"stream_id": 1, "name": null}])", "invalid type: null, expected a string" },
        { R"([{"stream_id": 1, "name": "A", "tv_archive": "1"}])", "invalid type: string \"1\", expected i32" },
        { R"([{"stream_id": 1, "name": "A", "tv_archive": 1.0}])", "invalid type: floating point `1.0`, expected i32" },
        { R"([{"stream_id": 1, "name": "A", "tv_archive": 3000000000}])", "invalid value: integer `3000000000`, expected i32" },
        { R"([{"stream_id": 1, "name": "A", "category_id": 3}])", "invalid type: integer `3`, expected a string" },
        { R"([{"stream_id": 1, "name": "A", "stream_icon": true}])", "invalid type: boolean `true`, expected a string" },
        { R"([{"stream_id": 1, "name": "A", "name": "B"}])", "duplicate field `name`" },
        { R"([7])", "invalid type: integer `7`, expected struct XtreamStream" },
        { R"({"user_info": {"auth": 0}})", "invalid type: map, expected a sequence" },
        { "", "" },
        { "<html>error</html>", "" },
        { "[{\"stream_id\": 1, \"name\": \"A\"}] trailing", "" },
        // Malformed JSON fails the list wherever it is, values of unlisted keys included.
        { R"([{"stream_id": 1x, "name": "A"}])", NUMBER },
        { R"([{"stream_id": 01, "name": "A"}])", NUMBER },
        { R"([{"stream_id": 1., "name": "A"}])", NUMBER },
        { R"([{"stream_id": -, "name": "A"}])", NUMBER },
        { R"([{"stream_id": [1, 02], "name": "A"}])", NUMBER },
        { R"([{"stream_id": tru, "name": "A"}])", LITERAL },
        { R"([{"stream_id": 1, "name": "A", "num": nul}])", LITERAL },
        { R"([{"stream_id": 1, "name": "A", "tv_archive": 01}])", NUMBER },
        { R"([{"stream_id": 1, "name": "A", "stream_type": nul}])", LITERAL },
        { R"([{"stream_id": 1, "name": "A", "junk": tru}])", LITERAL },
        { R"([{"stream_id": 1, "name": "A", "junk": 1e}])", NUMBER },
        { R"([{"stream_id": 1, "name": "A", "junk": "\q"}])", "Problem while parsing a string" },
        { R"([{"stream_id": 1, "name": "A", "junk": [1 2]}])", STRUCTURE },
        { R"([{"stream_id": 1, "name": "A", "junk": {"a" 1}}])", STRUCTURE },
        { R"([{"stream_id": 1, "name": "A", "junk": {"a": [true, {"b": fals}]}}])", LITERAL },
        { R"([{"stream_id": 1, "name": "A", "junk": [null, -0.5e+3, "\u00e9", {"b": {}}, []]}])", "<read>" },
        // Nesting is bounded: the list and its records count as two levels.
        { R"([{"stream_id": 1, "name": "A", "junk": )" + std::string(510, '[') + std::string(510, ']') + "}]", "<read>" },
        { R"([{"stream_id": 1, "name": "A", "junk": )" + std::string(511, '[') + std::string(511, ']') + "}]",
            "nested deeper than 512 levels" },
        { std::string(100'000, '['), "nested deeper than 512 levels" },
    };
    // Only the start of a message is compared, because the reader adds the position in the text
    // after its words.
    for (const auto& c : streams) {
        auto message = streams_error(c.body);
        // Every string starts with the empty one, so starts_with would let a body that reads pass
        // here. The failure itself is checked instead.
        if (c.error.empty())
            EXPECT_NE(message, "<read>") << c.body;
        else
            EXPECT_TRUE(message.starts_with(c.error)) << c.body << " -> " << message;
    }

    // A category's id must be a string, unlike a stream's: 3 fails where "3" reads. No case here
    // leaves the error empty, so starts_with alone is enough.
    const Case categories[] = {
        { R"([{"category_id": "3", "category_name": "K", "parent_id": 0}])", "<read>" },
        { R"([{"category_id": 3, "category_name": "K"}])", "invalid type: integer `3`, expected a string" },
        { R"([{"category_name": "K"}])", "missing field `category_id`" },
        { R"([{"category_id": "3"}])", "missing field `category_name`" },
        { R"([{"category_id": "3", "category_name": "K", "parent_id": "0"}])", "invalid type: string \"0\", expected i32" },
        { R"(["x"])", "invalid type: string \"x\", expected struct XtreamCategory" },
        { R"([{"category_id": "3", "category_name": "K", "parent_id": 01}])", NUMBER },
        { R"([{"category_id": "3", "category_name": "K", "junk": tru}])", LITERAL },
    };
    for (const auto& c : categories)
        EXPECT_TRUE(categories_error(c.body).starts_with(c.error)) << c.body << " -> " << categories_error(c.body);

    // Messages tell where: line and column of the answer.
    EXPECT_NE(streams_error("[\n {\"stream_id\": 1}\n]").find(" at line "), std::string::npos);
}

TEST(XtreamRecords, FieldRoutines)
{
    // Values as the reader holds them: taken from the num of a one-stream answer.
    XtreamReader reader;
    // Reads json as the num of a valid stream and applies routine to the stored value. If the
    // reading fails, the result is an empty value of the routine's own return type, so the loop
    // can go on. The EXPECT_TRUE inside reports such a failure even where the table expects
    // nullopt.
    auto read_num = [&](const std::string& json, auto routine) {
        // Doubled braces print as single ones and the lone pair takes the value, so 42 gives
        // [{"stream_id": 1, "name": "n", "num": 42}].
        auto body = fmt::format(R"([{{"stream_id": 1, "name": "n", "num": {}}}])", json);
        auto streams = reader.streams(body);
        EXPECT_TRUE(streams) << json << ": " << streams.error().message;
        return streams ? routine(streams.value().at(0).num) : decltype(routine(JsonScalar {})) {};
    };
    // Strings and numbers have a text; null, booleans, arrays and objects have none. Integers keep
    // their digits even at 9223372036854775808, one past the largest signed 64-bit value, while
    // 1e2 is written out as 100.0.
    const std::pair<std::string, std::optional<std::string>> texts[] = {
        { "1234", "1234" }, { R"("1234")", "1234" }, { "12.5", "12.5" }, { "3.0", "3.0" }, { "1e2", "100.0" },
        { "-7", "-7" }, { "9223372036854775808", "9223372036854775808" }, { "null", std::nullopt },
        { "true", std::nullopt }, { "[1]", std::nullopt }, { R"({"a": 1})", std::nullopt },
    };
    for (const auto& [json, expected] : texts)
        EXPECT_EQ(read_num(json, json_value_to_text), expected) << json;

    // A string must be a whole decimal number with at most a sign in front: "007" gives 7, but a
    // lone sign, a space or a trailing letter gives nothing. -2147483648 is the smallest 32-bit
    // value and passes; 2147483648 is one past the largest and does not.
    const std::pair<std::string, std::optional<int>> numbers[] = {
        { R"("007")", 7 }, { R"("+5")", 5 }, { R"("-3")", -3 }, { R"("+")", std::nullopt }, { R"("")", std::nullopt },
        { R"(" 5")", std::nullopt }, { R"("5a")", std::nullopt }, { R"("2147483648")", std::nullopt },
        { "42", 42 }, { "-2147483648", -2147483648LL }, { "3.0", std::nullopt },
        // An integer outside 32 bits is no channel number rather than a wrapped one.
        { "4294967297", std::nullopt }, { "null", std::nullopt },
    };
    for (const auto& [json, expected] : numbers)
        EXPECT_EQ(read_num(json, channel_number), expected) << json;
    EXPECT_EQ(channel_number(JsonScalar {}), std::nullopt);

    // The single id and the list are merged: "12" is in both but appears once, 7 becomes text, " 9
    // " is trimmed, and the empty string and null are dropped. Each id gets the last two arguments
    // in front, so 7 becomes s1_vod_7.
    EXPECT_EQ(category_ids_json("12", Json::array({ "12", 7, " 9 ", "", nullptr }), "s1", "vod"),
        R"(["s1_vod_12","s1_vod_7","s1_vod_9"])");
    // Without a usable id the result is still a JSON list, so what stores or parses it needs no
    // special case.
    EXPECT_EQ(category_ids_json(nullptr, nullptr, "s1", "series"), "[]");
    EXPECT_EQ(category_ids_json(Json::object(), Json::array({ Json::array({ "x" }) }), "s1", "vod"), "[]");

    // An address that stops at a size folder of the TMDB image host names no picture, with or
    // without the final slash; with abc.jpg after it, it does. The same ending on another host is
    // accepted, and blank text is not.
    const std::pair<std::string, bool> images[] = {
        { "https://image.tmdb.org/t/p/w500", false }, { "https://image.tmdb.org/t/p/w500/", false },
        { "https://image.tmdb.org/t/p/original", false }, { "https://image.tmdb.org/t/p/w600_and_h900_bestv2/", false },
        { "https://image.tmdb.org/t/p/w500/abc.jpg", true }, { "http://posters.example/w500", true }, { "   ", false },
    };
    for (const auto& [url, usable] : images)
        EXPECT_EQ(is_usable_image_url(url), usable) << url;
}

}
}
