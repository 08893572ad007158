/*
 * Checks how one provider record, given as JSON text, turns into a movie or series row for the
 * bulk writers. The fixture wraps the members into a list of one record, parses it with the reader
 * and hands that record to movie_row or series_row with a fixed context, so ids, addresses and
 * dates are predictable. The last test calls fill_row itself, twice on the same row, to see what a
 * reused row keeps.
 */
#include "sync_provider/vod_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kemra::sync_provider {
namespace {

constexpr std::string_view SYNC_TIME = "2026-01-02T03:04:05.250+00:00";

class VodRowsTest : public ::testing::Test {
protected:
    // The row of the one movie in `[{<members>}]`, none when it is skipped.
    std::optional<db_bulk_ops::BulkMovie> movie(std::string_view members)
    {
        // Doubled braces are fmt's escape for a single one, so `"stream_id": 7` becomes
        // `[{"stream_id": 7}]`. The text sits in a fixture member and so outlives the parsed list.
        body = fmt::format("[{{{}}}]", members);
        auto list = reader.vod_streams(body);
        EXPECT_TRUE(list) << members << ": " << list.error().message;
        // A failed parse has already been recorded as a test failure above; returning none here
        // keeps value() from being called on an error.
        return list ? movie_row(list.value().at(0), context) : std::nullopt;
    }

    std::optional<db_bulk_ops::BulkSeries> series(std::string_view members)
    {
        body = fmt::format("[{{{}}}]", members);
        auto list = reader.series_streams(body);
        EXPECT_TRUE(list) << members << ": " << list.error().message;
        return list ? series_row(list.value().at(0), context) : std::nullopt;
    }

    XtreamReader reader;
    std::string body;
    // The key is the full row id, source and provider id joined: `S_8` belongs to the record with
    // id 8.
    std::unordered_map<std::string, std::string> stored { { "S_8", "2020-01-01T00:00:00+00:00" } };
    // The user name and password hold a blank, an @ and a slash, which must be percent-encoded to
    // stay within one path segment: `p@ss/w` becomes `p%40ss%2Fw`.
    VodRowContext context { "S", "http://host:8080", "us er", "p@ss/w", &stored, SYNC_TIME };
};

TEST_F(VodRowsTest, MovieIdsAndPlayAddress)
{
    // A number and a string give the same id, and a fraction stays as written. Blanks inside a
    // string id are kept both in the row id and in the address. A missing, null or empty extension
    // becomes mp4.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        { R"("stream_id": 7)", "S_7", "http://host:8080/movie/us%20er/p%40ss%2Fw/7.mp4" },
        { R"("stream_id": "7")", "S_7", "http://host:8080/movie/us%20er/p%40ss%2Fw/7.mp4" },
        { R"("stream_id": 7.5)", "S_7.5", "http://host:8080/movie/us%20er/p%40ss%2Fw/7.5.mp4" },
        { R"("stream_id": " 7 ", "container_extension": "")", "S_ 7 ", "http://host:8080/movie/us%20er/p%40ss%2Fw/ 7 .mp4" },
        { R"("stream_id": 7, "container_extension": null)", "S_7", "http://host:8080/movie/us%20er/p%40ss%2Fw/7.mp4" },
        { R"("stream_id": 7, "container_extension": "mkv")", "S_7", "http://host:8080/movie/us%20er/p%40ss%2Fw/7.mkv" },
    };
    for (const auto& [members, id, url] : cases) {
        auto row = movie(fmt::format(R"({}, "name": "Heat")", members));
        ASSERT_TRUE(row) << members;
        EXPECT_EQ(row->stream_id, id);
        EXPECT_EQ(row->direct_url, url);
        // The extension column must agree with the end of the address. The search runs from the
        // back because an id can hold a dot itself: in `7.5.mp4` the last dot is the one before
        // mp4.
        EXPECT_EQ(row->direct_url->substr(row->direct_url->rfind('.') + 1), row->container_extension);
    }
    // These ids still parse, so the list is read, but the record gives no row.
    for (const char* id : { "null", "true", "[7]", R"({"id": 7})" })
        EXPECT_FALSE(movie(fmt::format(R"("stream_id": {}, "name": "Heat")", id))) << id;
}

TEST_F(VodRowsTest, NamesAndTheUntitledRule)
{
    const std::string POSTER = R"("http://img.example/p.jpg")";
    const std::string SIZE_ONLY = R"("https://image.tmdb.org/t/p/w500/")";
    // The trimmed name comes first, then the trimmed title. With both blank, a usable poster earns
    // the title a placeholder built from the provider's id, here 7; without one the record is
    // skipped. An address that ends after its size part, with no file name, does not count as a
    // poster.
    const std::pair<std::string, std::optional<std::string>> movies[] = {
        { R"("name": "  Heat  ", "title": "T")", "Heat" },
        { R"("name": " ", "title": "  Heat (1995) ")", "Heat (1995)" },
        { R"("name": "", "title": " ", "stream_icon": )" + POSTER, "Untitled Movie (7)" },
        { R"("name": null, "stream_icon": )" + POSTER, "Untitled Movie (7)" },
        { R"("name": "", "stream_icon": )" + SIZE_ONLY, std::nullopt },
        { R"("name": "", "stream_icon": "  ")", std::nullopt },
        { R"("name": "")", std::nullopt },
        { R"("name": 42)", "42" },
    };
    for (const auto& [members, name] : movies) {
        auto row = movie(R"("stream_id": 7, )" + members);
        // A skipped record is mapped to no name, so one comparison covers both the skip and the
        // chosen name.
        EXPECT_EQ(row ? std::optional<std::string>(row->name) : std::nullopt, name) << members;
    }
    // A series' poster counts only as a string.
    const std::pair<std::string, std::optional<std::string>> series_cases[] = {
        { R"("name": "", "cover": )" + POSTER, "Untitled Series (9)" },
        { R"("name": "", "cover": ["http://img.example/p.jpg"])", std::nullopt },
        { R"("name": "", "cover": )" + SIZE_ONLY, std::nullopt },
        { R"("name": " ", "title": "Show")", "Show" },
    };
    for (const auto& [members, name] : series_cases) {
        auto row = series(R"("series_id": "9", )" + members);
        EXPECT_EQ(row ? std::optional<std::string>(row->name) : std::nullopt, name) << members;
    }
}

TEST_F(VodRowsTest, AddedComesFromTheTitleTheStoredRowOrTheClock)
{
    // The provider's own value is taken as text without a check that it is a date, hence
    // `yesterday` passes. Null, a boolean or a missing member counts as no date; then the stored
    // date is used, and the sync time where nothing is stored.
    const std::pair<std::string, std::string> movies[] = {
        { R"("stream_id": 7, "added": 1700000000)", "1700000000" },
        { R"("stream_id": 7, "added": "1700000000")", "1700000000" },
        { R"("stream_id": 7, "added": "yesterday")", "yesterday" },
        { R"("stream_id": 7)", std::string(SYNC_TIME) },
        { R"("stream_id": 7, "added": null)", std::string(SYNC_TIME) },
        { R"("stream_id": 7, "added": true)", std::string(SYNC_TIME) },
        // A title already stored keeps its date when the provider sends none.
        { R"("stream_id": 8)", "2020-01-01T00:00:00+00:00" },
        { R"("stream_id": 8, "added": 5)", "5" },
    };
    for (const auto& [members, added] : movies) {
        auto row = movie(members + R"(, "name": "M")");
        ASSERT_TRUE(row) << members;
        EXPECT_EQ(row->added, added) << members;
    }
    // A null `added` gives way to last_modified, but a boolean one does not: `true` with
    // last_modified 17 ends at the sync time, not at 17.
    const std::pair<std::string, std::string> series_cases[] = {
        { R"("last_modified": 17)", "17" },
        { R"("added": null, "last_modified": "18")", "18" },
        { R"("added": "1", "last_modified": 17)", "1" },
        { R"("added": true, "last_modified": 17)", std::string(SYNC_TIME) },
        { R"("last_modified": [1])", std::string(SYNC_TIME) },
        { "", std::string(SYNC_TIME) },
    };
    for (const auto& [members, added] : series_cases) {
        // The comma is added just when there are members to follow; an empty case would otherwise
        // leave a trailing comma, which is not valid JSON.
        auto row = series(fmt::format(R"("series_id": 9, "name": "S"{}{})", members.empty() ? "" : ", ", members));
        ASSERT_TRUE(row) << members;
        EXPECT_EQ(row->added, added) << members;
    }
    // last_modified stands in for the added date and is also kept in its own column, as text.
    auto row = series(R"("series_id": 9, "name": "S", "last_modified": 17)");
    EXPECT_EQ(row->last_modified, "17");
}

TEST_F(VodRowsTest, CategoryIds)
{
    // category_id goes first and category_ids follow, trimmed and without repeats: 5, 5 and ` 5 `
    // collapse into `S_vod_5`, then 7 is added. Null, objects and blank strings are dropped. With
    // nothing left the column holds the text `[]`, not null.
    const std::pair<std::string, std::string> cases[] = {
        { R"("category_id": 5, "category_ids": [5, " 5 ", 7, null, {"a": 1}])", R"(["S_vod_5","S_vod_7"])" },
        { R"("category_id": "5")", R"(["S_vod_5"])" },
        { R"("category_ids": ["", "  "])", "[]" },
        { "", "[]" },
    };
    for (const auto& [members, ids] : cases) {
        auto row = movie(fmt::format(R"("stream_id": 1, "name": "M"{}{})", members.empty() ? "" : ", ", members));
        EXPECT_EQ(row->category_ids, ids) << members;
    }
    // Series ids carry `series` where movies have `vod`, so category 5 of a movie and category 5
    // of a series stay apart.
    auto row = series(R"("series_id": 1, "name": "S", "category_id": "5", "category_ids": [7])");
    EXPECT_EQ(row->category_ids, R"(["S_series_5","S_series_7"])");
}

TEST_F(VodRowsTest, MovieFields)
{
    auto row = movie(R"("stream_id": 7, "name": "Heat", "title": " Heat ", "year": 1995, "rating": "8.3",
        "rating_5based": 4.1, "stream_icon": "  http://img/7.jpg", "plot": "P", "cast": "C", "director": "D",
        "genre": "G", "releasedate": "1995-12-15")");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->source_id, "S");
    // Trimming applies to the name; the title and the poster address are stored with their blanks.
    EXPECT_EQ(row->title, " Heat ");
    EXPECT_EQ(row->year, "1995");
    EXPECT_EQ(row->rating, "8.3");
    EXPECT_EQ(row->stream_icon, "  http://img/7.jpg");
    EXPECT_EQ(row->plot, "P");
    EXPECT_EQ(row->cast, "C");
    EXPECT_EQ(row->director, "D");
    EXPECT_EQ(row->genre, "G");
    EXPECT_EQ(row->release_date, "1995-12-15");
    // The record has no such members, so these stay unset. Taking has_value() first lets optionals
    // of different value types share one list.
    for (const auto& empty : { row->tmdb_id.has_value(), row->imdb_id.has_value(), row->backdrop_path.has_value(),
             row->popularity.has_value(), row->match_attempted.has_value(), row->duration_secs.has_value(),
             row->duration.has_value() })
        EXPECT_FALSE(empty);

    // A member of the wrong JSON kind leaves its own field empty; the rest of the row is still
    // built.
    auto bare = movie(R"("stream_id": 7, "name": "Heat", "rating": true, "year": [1])");
    EXPECT_FALSE(bare->rating);
    EXPECT_FALSE(bare->year);
    EXPECT_FALSE(bare->title);
    EXPECT_FALSE(bare->stream_icon);
}

TEST_F(VodRowsTest, SeriesFields)
{
    // The plot given as a number and the director given as a list are dropped, while the numeric
    // rating is turned into the text `8`.
    auto row = series(R"("series_id": 9, "name": "Show", "cover": "http://img/9.jpg", "plot": 5, "cast": "C",
        "director": ["D"], "genre": "G", "releaseDate": "2019-05-01", "rating": 8, "youtube_trailer": "yt",
        "episode_run_time": "45", "year": "2019")");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->cover, "http://img/9.jpg");
    EXPECT_FALSE(row->plot);
    EXPECT_EQ(row->cast, "C");
    EXPECT_FALSE(row->director);
    EXPECT_EQ(row->release_date, "2019-05-01");
    EXPECT_EQ(row->rating, "8");
    EXPECT_EQ(row->youtube_trailer, "yt");
    EXPECT_EQ(row->episode_run_time, "45");
    EXPECT_EQ(row->year, "2019");
    EXPECT_EQ(row->stream_type, "series");
    EXPECT_FALSE(row->stream_icon);
    EXPECT_FALSE(row->direct_url);
    EXPECT_FALSE(row->category_id);
    EXPECT_FALSE(row->_stalker_category);
    EXPECT_FALSE(row->_stalker_raw_id);

    // A string counts when the whole of it is a decimal number with at most one sign: `-2e1` gives
    // -20, but blanks at either end or a hex prefix give none. A number too large for a double
    // becomes infinity instead of none.
    const std::pair<std::string, std::optional<double>> ratings[] = {
        { "4.5", 4.5 }, { R"("4.5")", 4.5 }, { R"(" 4.5")", std::nullopt }, { R"("4.5 ")", std::nullopt },
        { R"("abc")", std::nullopt }, { R"("")", std::nullopt }, { R"("+2")", 2.0 }, { R"("-2e1")", -20.0 },
        { R"("+-2")", std::nullopt }, { R"("0x10")", std::nullopt }, { "true", std::nullopt }, { "null", std::nullopt },
        { R"("1e999")", HUGE_VAL },
    };
    for (const auto& [json, value] : ratings) {
        auto rated = series(fmt::format(R"("series_id": 9, "name": "S", "rating_5based": {})", json));
        EXPECT_EQ(rated->rating_5based, value) << json;
    }
    for (const char* word : { "\"inf\"", "\"Infinity\"", "\"-INF\"" })
        EXPECT_TRUE(std::isinf(*series(fmt::format(R"("series_id": 9, "name": "S", "rating_5based": {})", word))->rating_5based)) << word;
    // NaN compares unequal even to itself, so it cannot sit in the table above and needs isnan.
    EXPECT_TRUE(std::isnan(*series(R"("series_id": 9, "name": "S", "rating_5based": "NaN")")->rating_5based));
}

TEST_F(VodRowsTest, AReusedRowKeepsNothingOfTheTitleBefore)
{
    // The writer fills one record per title; a bare title after a full one must not inherit its values.
    auto full = std::string(R"([{"stream_id": 1, "name": "Full", "title": "T", "year": 1, "rating": 2, "plot": "P", "cast": "C",
        "director": "D", "genre": "G", "releasedate": "R", "stream_icon": "http://i/1.jpg", "container_extension": "mkv"},
        {"stream_id": 2, "name": "Bare"}])");
    auto movies = reader.vod_streams(full).release_value();
    db_bulk_ops::BulkMovie row;
    // fill_row is given the provider's bare id; the source prefix in stream_id is its own work, as
    // the comparison with the fresh row below shows.
    fill_row(movies[0], "1", context, row);
    // No provider member fills this field, so it is set by hand to show that the next fill clears
    // it too.
    row.tmdb_id = 5;
    fill_row(movies[1], "2", context, row);
    auto fresh = movie_row(movies[1], context);
    ASSERT_TRUE(fresh);
    // value_or turns a field missing from the reused row into `-`, which shows up as a mismatch
    // instead of reading an empty optional.
    EXPECT_EQ(Json::array({ row.stream_id, row.name, row.added.value_or("-"), row.container_extension.value_or("-"), row.direct_url.value_or("-") }),
        Json::array({ fresh->stream_id, fresh->name, *fresh->added, *fresh->container_extension, *fresh->direct_url }));
    for (const auto* field : { &row.title, &row.year, &row.rating, &row.plot, &row.cast, &row.director, &row.genre,
             &row.release_date, &row.stream_icon })
        EXPECT_FALSE(field->has_value());
    EXPECT_FALSE(row.tmdb_id);

    auto shows = std::string(R"([{"series_id": 1, "name": "Full", "cover": "c", "plot": "p", "rating_5based": 4, "youtube_trailer": "y",
        "last_modified": 3, "episode_run_time": 4, "releaseDate": "r"}, {"series_id": 2, "name": "Bare"}])");
    auto series_list = reader.series_streams(shows).release_value();
    db_bulk_ops::BulkSeries show;
    // The same check for series: the first show fills the optional fields, and the second carries
    // just an id and a name.
    fill_row(series_list[0], "1", context, show);
    fill_row(series_list[1], "2", context, show);
    for (const auto* field : { &show.cover, &show.plot, &show.youtube_trailer, &show.last_modified, &show.episode_run_time,
             &show.release_date, &show.title })
        EXPECT_FALSE(field->has_value());
    EXPECT_FALSE(show.rating_5based);
    // The name shows that the second record was really filled in and the row not merely cleared.
    EXPECT_EQ(show.name, "Bare");
}

}
}
