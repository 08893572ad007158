/*
 * Checks how movies, series and VOD categories are written a second time, when a provider sends
 * the same items again. Values matched to an item, such as its tmdb_id, survive a record that
 * lacks them, while provider fields are replaced even when the new value is absent. Movies can be
 * given as a list or pulled one at a time through a callback, and an error from the callback must
 * leave the table as it was.
 */
#include "db_bulk_ops/writers.h"
#include "db_support/test_database.h"

#include <gtest/gtest.h>

namespace kemra::db_bulk_ops {
namespace {

// Fills only the id, source and name, so the optional fields are unset unless a test sets them.
BulkMovie make_movie(const std::string& id)
{
    BulkMovie movie;
    movie.stream_id = id;
    movie.source_id = "s1";
    movie.name = "Movie " + id;
    return movie;
}

TEST(VodWriters, MovieResyncKeepsMatchedMetadataAndReplacesProviderFields)
{
    kemra::testing::TestDatabase database;
    auto movie = make_movie("m1");
    movie.tmdb_id = 603;
    movie.imdb_id = "tt0133093";
    movie.plot = "Old plot";
    movie.rating = "7.5";
    movie.direct_url = "http://h/movie/1.mkv";
    ASSERT_TRUE(upsert_movies(*database.db, { movie }));
    database.exec("UPDATE vodMovies SET youtube_trailer = 'yt1'");

    auto resynced = make_movie("m1"); // the provider sends no enrichment and no plot
    auto result = upsert_movies(*database.db, { resynced });
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().updated, 1u);
    // The two ids and the trailer are kept although the second record has none. The plot, rating
    // and direct_url become null because the provider no longer sends them.
    EXPECT_EQ(database.text("SELECT tmdb_id || '|' || imdb_id || '|' || youtube_trailer || '|' || IFNULL(plot, 'null')"
                            " || '|' || IFNULL(rating, 'null') || '|' || IFNULL(direct_url, 'null') FROM vodMovies"),
        "603|tt0133093|yt1|null|null|null");

    // Keeping applies only to absent values: a new id replaces the stored 603.
    resynced.tmdb_id = 604;
    ASSERT_TRUE(upsert_movies(*database.db, { resynced }));
    EXPECT_EQ(database.count("SELECT tmdb_id FROM vodMovies"), 604);
}

TEST(VodWriters, MovieCountsAndSeriesReleaseDate)
{
    kemra::testing::TestDatabase database;
    std::vector<BulkMovie> movies;
    for (int i = 0; i < 6; ++i)
        movies.push_back(make_movie(fmt::format("m{}", i)));
    ASSERT_TRUE(upsert_movies(*database.db, movies));
    for (int i = 6; i < 10; ++i)
        movies.push_back(make_movie(fmt::format("m{}", i)));
    // The second list repeats the first six movies and adds m6 to m9, which gives 6 updated and 4
    // inserted.
    auto result = upsert_movies(*database.db, movies);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().inserted, 4u);
    EXPECT_EQ(result.value().updated, 6u);

    BulkSeries series;
    series.series_id = "x1";
    series.source_id = "s1";
    series.name = "Show";
    series.release_date = "2020-01-01";
    series.tmdb_id = 42;
    ASSERT_TRUE(upsert_series(*database.db, { series }));
    // Clearing both fields shows the difference: the release date becomes null, but the stored
    // tmdb_id of 42 remains.
    series.release_date.reset();
    series.tmdb_id.reset();
    ASSERT_TRUE(upsert_series(*database.db, { series }));
    EXPECT_EQ(database.text("SELECT IFNULL(releaseDate, 'null') || '|' || tmdb_id FROM vodSeries"), "null|42");
}

TEST(VodWriters, PulledRowsAreWrittenAndAFailedPullWritesNone)
{
    kemra::testing::TestDatabase database;
    ASSERT_TRUE(upsert_movies(*database.db, { make_movie("m0") }));
    int pulled = 0;
    // Both callbacks reuse this one object, so a returned pointer shows the current row only until
    // the next pull.
    BulkMovie row;
    // A null pointer means the rows have ended. The callback yields m0, m1 and m2; m0 is already
    // stored, hence 1 updated and 2 inserted.
    auto three = [&]() -> Result<const BulkMovie*> {
        if (pulled == 3)
            return static_cast<const BulkMovie*>(nullptr);
        row = make_movie(fmt::format("m{}", pulled++));
        return &row;
    };
    auto result = upsert_movies(*database.db, NextMovie(three));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().inserted, 2u);
    EXPECT_EQ(result.value().updated, 1u);

    int failing = 0;
    // Yields n0 and n1 and then an error. The count stays at 3, so neither of the two rows already
    // pulled is kept, and the callback's message reaches the caller unchanged.
    auto broken = [&]() -> Result<const BulkMovie*> {
        if (failing == 2)
            return Error { "no more rows" };
        row = make_movie(fmt::format("n{}", failing++));
        return &row;
    };
    auto failed = upsert_movies(*database.db, NextMovie(broken));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no more rows");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM vodMovies"), 3);
}

TEST(VodWriters, DisabledVodCategoryStaysDisabled)
{
    kemra::testing::TestDatabase database;
    BulkVodCategory category { "s1_vod_1", "s1", "Action", "movie", 1, std::nullopt };
    ASSERT_TRUE(upsert_vod_categories(*database.db, { category }));
    database.exec("UPDATE vodCategories SET enabled = 0");
    category.name = "Action films";
    category.display_order = 3;
    // The name and display order follow the new record, but the stored enabled value of 0 wins.
    auto result = upsert_vod_categories(*database.db, { category });
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().updated, 1u);
    EXPECT_EQ(database.text("SELECT name || '|' || enabled || '|' || display_order FROM vodCategories"), "Action films|0|3");
}

}
}
