/*
 * Checks how movie and series lists are read, from records written as objects with keys or as
 * arrays with fixed positions. Small builders put extra members into an otherwise valid record,
 * and the error helpers reduce a reading to "<read>" or its message. The two kinds of list differ
 * in which values they tolerate, so each has its own table. The last part reads the same movie
 * lists whole and in windows of several sizes, writes both results as text and expects them to be
 * equal, error messages included.
 */
#include "sync_provider/xtream_records.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

// "<read>" when the list reads, else the reader's message.
std::string movies_error(std::string body)
{
    XtreamReader reader;
    auto list = reader.vod_streams(body);
    return list ? "<read>" : list.error().message;
}

// The same outcome for a series list, with a fresh reader so that no case depends on an earlier
// one.
std::string series_error(std::string body)
{
    XtreamReader reader;
    auto list = reader.series_streams(body);
    return list ? "<read>" : list.error().message;
}

// Gives a list of one valid movie with members placed right after the name. They must be empty or
// begin with a comma: `, "plot": 5` gives [{"stream_id": 1, "name": "A", "plot": 5}].
std::string movie(std::string_view members)
{
    return fmt::format(R"([{{"stream_id": 1, "name": "A"{}}}])", members);
}

// The series form of movie(), with series_id as the id key and the same need for a leading comma.
std::string series(std::string_view members)
{
    return fmt::format(R"([{{"series_id": 1, "name": "A"{}}}])", members);
}

TEST(XtreamVodRecords, MovieNameIsLenientText)
{
    // Numbers and booleans become their own text, while null, objects and arrays give an empty
    // name instead of failing the list. This holds for movies; a series name must be a string.
    const std::pair<std::string, std::string> names[] = {
        { R"("Heat")", "Heat" }, { "123", "123" }, { "-1.5", "-1.5" }, { "true", "true" }, { "false", "false" },
        { "null", "" }, { R"({"a": [1]})", "" }, { "[1, 2]", "" }, { R"("\u00e9t\u00e9")", "été" },
    };
    for (const auto& [json, name] : names) {
        // The body is written out here because movie() already holds a name, and a second one
        // would fail as a duplicate.
        auto body = fmt::format(R"([{{"stream_id": 1, "name": {}}}])", json);
        XtreamReader reader;
        auto list = reader.vod_streams(body);
        // ASSERT stops the test on a failed reading, as value() on the next line needs a list.
        ASSERT_TRUE(list) << json << ": " << list.error().message;
        EXPECT_EQ(list.value().at(0).name, name) << json;
    }
}

TEST(XtreamVodRecords, ValueKindsAndRequiredKeys)
{
    struct Case {
        std::string body;
        std::string error; // the start of the message, or "<read>"
    };
    // What a key accepts depends on the key: plot, container_extension and stream_icon refuse
    // other kinds than a string or null, while year takes an array, rating an object and added a
    // boolean. The id must be there but may be null. Unlisted keys are skipped whatever they hold,
    // and "Plot" is one of them. Column 33 in the trailing case follows from the 31 bytes of the
    // list, one space and then the x. White space alone after the list is fine.
    const Case movies[] = {
        { movie(R"(, "plot": 5)"), "invalid type: integer `5`, expected a string" },
        { movie(R"(, "plot": null, "cast": null, "title": null)"), "<read>" },
        { movie(R"(, "container_extension": ["mkv"])"), "invalid type: sequence, expected a string" },
        { movie(R"(, "stream_icon": false)"), "invalid type: boolean `false`, expected a string" },
        { movie(R"(, "year": [1], "rating": {"x": 1}, "added": true, "rating_5based": "4")"), "<read>" },
        { movie(R"(, "category_ids": [5, "6", null, {"a": 1}], "category_id": {"x": [1]})"), "<read>" },
        { R"([{"stream_id": null, "name": "A"}])", "<read>" },
        { R"([{"name": "A"}])", "missing field `stream_id`" },
        { R"([{"stream_id": 1}])", "missing field `name`" },
        { movie(R"(, "name": "B")"), "duplicate field `name`" },
        { movie(R"(, "genre": "x", "genre": "y")"), "duplicate field `genre`" },
        { movie(R"(, "Plot": 5, "extra": {"deep": [1, {"x": null}]})"), "<read>" },
        { R"([{"stream_id": 1, "name": "A"}, null])", "invalid type: null, expected struct XtreamVodStream" },
        { R"(["A"])", "invalid type: string \"A\", expected struct XtreamVodStream" },
        { R"({"user_info": {"auth": 0}})", "invalid type: map, expected a sequence" },
        { movie("") + " x", "trailing characters at line 1 column 33" },
        { movie("") + "\n]", "trailing characters at line 2 column 1" },
        { movie("") + " \n\t ", "<read>" },
        { "[]", "<read>" },
    };
    for (const auto& c : movies)
        EXPECT_TRUE(movies_error(c.body).starts_with(c.error)) << c.body << " -> " << movies_error(c.body);

    // Series are lenient in other places than movies: plot, cover, cast and releaseDate take other
    // kinds than a string, but a number as the name, which a movie accepts, fails the list. A
    // repeated key fails even where both values would be accepted.
    const Case series_cases[] = {
        { series(R"(, "plot": 5, "cover": [1], "cast": true, "releaseDate": {"a": 1})"), "<read>" },
        { R"([{"series_id": 1, "name": 123}])", "invalid type: integer `123`, expected a string" },
        { R"([{"series_id": 1, "name": null}])", "invalid type: null, expected a string" },
        { R"([{"series_id": "x"}])", "missing field `name`" },
        { series(R"(, "title": 5)"), "invalid type: integer `5`, expected a string" },
        { series(R"(, "youtube_trailer": 5)"), "invalid type: integer `5`, expected a string" },
        { series(R"(, "last_modified": 1, "last_modified": 2)"), "duplicate field `last_modified`" },
        { R"([null])", "invalid type: null, expected struct XtreamSeriesStream" },
    };
    for (const auto& c : series_cases)
        EXPECT_TRUE(series_error(c.body).starts_with(c.error)) << c.body << " -> " << series_error(c.body);
}

TEST(XtreamVodRecords, KeysMatchExactly)
{
    XtreamReader reader;
    // A movie reads releasedate, all in lower case. The spelling with a capital is an unlisted key
    // to it, so the two together are no duplicate and the capital one is skipped.
    auto movies_body = movie(R"(, "releaseDate": "2001-01-01", "releasedate": "1999-12-31")");
    auto movies = reader.vod_streams(movies_body).release_value();
    EXPECT_EQ(movies.at(0).releasedate, "1999-12-31");
    // With only the capital spelling the field stays empty; there is no falling back to a similar
    // key.
    auto only_capital = movie(R"(, "releaseDate": "2001-01-01")");
    EXPECT_FALSE(reader.vod_streams(only_capital).release_value().at(0).releasedate);

    // A series is the other way round: it reads releaseDate, so the lower-case key leaves
    // release_date as Absent, the kind of a value whose key was not met.
    auto series_body = series(R"(, "releasedate": "2001-01-01", "cover": "http://img/1.jpg")");
    auto list = reader.series_streams(series_body).release_value();
    EXPECT_EQ(list.at(0).release_date.kind, JsonScalar::Kind::Absent);
    EXPECT_EQ(list.at(0).cover.text, "http://img/1.jpg");
}

TEST(XtreamVodRecords, ArrayFormHoldsEveryValueByPosition)
{
    XtreamReader reader;
    // The raw string needs the json delimiter because the title ends in a bracket followed by a
    // quote, which would close a plain raw string. The values stand in field order, from the id at
    // position 0 and the name at 1 to the rating at 13 and added at 15.
    auto body = std::string(R"json([[7, "Heat", "Heat (1995)", 1995, "http://img/7.jpg", "5", [5, "6"], "mkv", "Plot.",
        "Cast", "Director", "Crime", "1995-12-15", 8.3, "4.2", "1700000000"]])json");
    auto movies = reader.vod_streams(body).release_value();
    ASSERT_EQ(movies.size(), 1u);
    // This refers into movies, so the list has to live until the last check on it.
    const auto& m = movies[0];
    EXPECT_EQ(json_value_to_text(m.stream_id), "7");
    EXPECT_EQ(m.name, "Heat");
    EXPECT_EQ(m.title, "Heat (1995)");
    EXPECT_EQ(json_value_to_text(m.year), "1995");
    EXPECT_EQ(m.stream_icon, "http://img/7.jpg");
    // Category values stay as the JSON they were: in category_ids 5 remains a number and "6" a
    // string. Turning them into one form is left to category_ids_json.
    EXPECT_EQ(m.category_id, Json("5"));
    EXPECT_EQ(m.category_ids, Json::array({ 5, "6" }));
    EXPECT_EQ(m.container_extension, "mkv");
    EXPECT_EQ(m.genre, "Crime");
    EXPECT_EQ(m.releasedate, "1995-12-15");
    EXPECT_EQ(json_value_to_text(m.rating), "8.3");
    EXPECT_EQ(m.rating_5based.text, "4.2");
    EXPECT_EQ(m.added.text, "1700000000");

    // A series has 18 positions. Here 17 stands at position 15, "45" at 16 and "yt" at 17, so a
    // shift by one anywhere in the field order would show in the checks below.
    auto series_body = std::string(R"([[9, "Show", null, null, "http://img/9.jpg", null, null, null, null, null, null,
        null, null, null, null, 17, "45", "yt"]])");
    auto list = reader.series_streams(series_body).release_value();
    EXPECT_EQ(json_value_to_text(list.at(0).last_modified), "17");
    EXPECT_EQ(list.at(0).episode_run_time.text, "45");
    EXPECT_EQ(list.at(0).youtube_trailer, "yt");
    EXPECT_FALSE(list.at(0).title);

    // Builds a list of one array record with count values: the id, the name and nulls. The loop
    // starts at 2 because two values are already written, so values(3) gives [[1, "A", null]].
    auto values = [](int count) {
        std::string text = "[[1, \"A\"";
        for (int i = 2; i < count; ++i)
            text += ", null";
        return text + "]]";
    };
    // The array form needs its exact length, while the object form may leave out optional keys. 17
    // values fail both ways: one too many for a movie and one too few for a series.
    EXPECT_EQ(movies_error(values(16)), "<read>");
    EXPECT_TRUE(movies_error(values(15)).starts_with("invalid length 15, expected struct XtreamVodStream with 16 elements"))
        << movies_error(values(15));
    EXPECT_TRUE(movies_error(values(17)).starts_with("invalid length 17, expected struct XtreamVodStream with 16 elements"));
    EXPECT_EQ(series_error(values(18)), "<read>");
    EXPECT_TRUE(series_error(values(17)).starts_with("invalid length 17, expected struct XtreamSeriesStream with 18 elements"));
    // Each value is read by its kind: a movie's plot (position 8) must be a string.
    EXPECT_TRUE(movies_error(R"([[1, "A", null, null, null, null, null, null, 5, null, null, null, null, null, null, null]])")
                    .starts_with("invalid type: integer `5`, expected a string"));
}

TEST(XtreamVodRecords, StringsFollowJsonEverywhere)
{
    // Raw control characters and bytes that are not UTF-8 fail the list in
    // taken values and in skipped ones, and the message says where.
    const std::pair<std::string, std::string> cases[] = {
        { "[{\"stream_id\": 1, \"name\": \"A\tB\"}]", "line 1 column 29" },
        { "[{\"stream_id\": 1, \"name\": \"A\",\n \"junk\": {\"x\": \"a\x01\"}}]", "line 2 column 18" },
        { "[{\"stream_id\": 1, \"name\": \"A\xff\"}]", "line 1 column 29" },
        { "[{\"stream_id\": 1, \"name\": \"A\",\n\"skipped\": \"\xc3\"}]", "line 2 column 13" },
    };
    // Columns count from 1 within the line: in the first body the quote before A is at 27, A at 28
    // and the raw tab at 29. In the last one the byte C3 would begin a two-byte character, but a
    // quote follows it.
    for (const auto& [body, where] : cases) {
        auto message = movies_error(body);
        EXPECT_NE(message, "<read>") << body;
        // Only the position is compared, so the words for the two kinds of bad byte are left open.
        EXPECT_TRUE(message.ends_with(" at " + where)) << message;
    }
    // Written as escapes, the tab and the control character are ordinary JSON and the list reads.
    EXPECT_EQ(movies_error("[{\"stream_id\": 1, \"name\": \"A\\tB \\u0001\"}]"), "<read>");
}

TEST(XtreamVodRecords, ErrorsNameLineAndColumn)
{
    // The position is that of the value, not of its key: on the third line "plot" begins at column
    // 20 and the 5 stands at 28.
    auto message = movies_error("[\n  {\"stream_id\": 1, \"name\": \"A\"},\n  {\"stream_id\": 2, \"plot\": 5, \"name\": \"B\"}\n]");
    EXPECT_EQ(message, "invalid type: integer `5`, expected a string at line 3 column 28");
    // A missing key has no value to point at, so the test fixes the words and leaves the exact
    // position open.
    auto missing = series_error("[\n{\"series_id\": 1}\n]");
    EXPECT_TRUE(missing.starts_with("missing field `name` at line ")) << missing;
}

}
}

namespace kemra::sync_provider {
namespace {

// What a reading gave: the records' ids and names in order, or the error text.
std::string whole_reading(std::string body)
{
    XtreamReader reader;
    auto list = reader.vod_streams(body);
    if (!list)
        return list.error().message;
    // Record 1 named A is written as "1=A;". An id without a text, such as null, is written as
    // "?", so the record still shows in the result.
    std::string seen;
    for (const auto& record : list.value())
        seen += fmt::format("{}={};", json_value_to_text(record.stream_id).value_or("?"), record.name);
    return seen;
}

// Reads through each_vod_stream, which gives the records to a callback one at a time and returns a
// count or an error. On an error the records gathered so far are dropped and the message alone is
// returned, as whole_reading does, so the two results can be compared as they are.
std::string windowed_reading(std::string body, std::size_t window_bytes)
{
    XtreamReader reader;
    std::string seen;
    auto count = reader.each_vod_stream(
        body,
        [&](const XtreamVodStream& record) -> Result<void> {
            // This format must stay the same as in whole_reading, or equal lists would compare as
            // different.
            seen += fmt::format("{}={};", json_value_to_text(record.stream_id).value_or("?"), record.name);
            return {};
        },
        window_bytes);
    if (!count)
        return count.error().message;
    return seen;
}

TEST(XtreamVodRecords, AListReadInWindowsReadsAsAWholeOne)
{
    // The names with brackets, commas and escaped quotes would mislead a search for record ends
    // that ignores strings. Most other bodies break the list in or around its second record, where
    // a position counted from the start of a window would differ from one counted from the start
    // of the list. No result is written down, as the whole reading is the measure.
    const std::string bodies[] = {
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B"}, {"stream_id": 3, "name": "C"}])",
        " \n[ ]\r\n",
        R"([{"stream_id": 1, "name": "a],{b"}, {"stream_id": 2, "name": "q\"],[\\"}, [3, "C", null, null, null, null, null, null, null, null, null, null, null, null, null, null]])",
        "[{\"stream_id\": 1, \"name\": \"A\"},\n {\"stream_id\": 2, \"name\": 2, \"name\": 3}]",
        "[{\"stream_id\": 1, \"name\": \"A\"},\n {\"stream_id\": 2}]",
        "[{\"stream_id\": 1, \"name\": \"A\"},\n {\"stream_id\": 2, \"name\": \"B\", \"plot\": 5}]",
        "[{\"stream_id\": 1, \"name\": \"A\"}, {\"stream_id\": 2, \"name\": \"\xff\"}]",
        "[{\"stream_id\": 1, \"name\": \"A\"}, {\"stream_id\": 2, \"name\": \"a\tb\"}]",
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B"},])",
        R"([{"stream_id": 1, "name": "A"},, {"stream_id": 2, "name": "B"}])",
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B"}] x)",
        R"(x [{"stream_id": 1, "name": "A"}])",
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B"})",
        R"([{"stream_id": 1, "name": "A"}}, {"stream_id": 2, "name": "B"}])",
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 01, "name": "B"}])",
        R"([{"stream_id": 1, "name": "A"}, 7])",
        R"({"stream_id": 1, "name": "A"})",
        "\xEF\xBB\xBF[{\"stream_id\": 1, \"name\": \"A\"}, {\"stream_id\": 2, \"name\": \"B\"}]",
        "",
        // Nesting at the bound and past it, in the second element.
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B", "junk": )" + std::string(510, '[') + std::string(510, ']') + "}]",
        R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2, "name": "B", "junk": )" + std::string(511, '[') + std::string(511, ']') + "}]",
    };
    for (const auto& body : bodies) {
        auto whole = whole_reading(body);
        // One byte is less than any movie record. Byte 40 of the first body falls inside its
        // second record, which begins at byte 33. The last size, 1048576 bytes, is larger than
        // each of these bodies.
        for (std::size_t window : { std::size_t(1), std::size_t(40), std::size_t(1) << 20 })
            EXPECT_EQ(windowed_reading(body, window), whole) << body << " in windows of " << window;
    }
}

}
}
