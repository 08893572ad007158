/*
 * Upserts movies, series and VOD categories into their tables, one counted transaction per call.
 * The column lists generate the SQL, in which the Nth column gets placeholder ?N, and the bind
 * functions fill those same numbers by hand, so a list and its binder have to change together.
 * Movies and series arrive either as a vector or through a pull function; both forms go through
 * one shared writer and differ just in the callable that runs the statement over the rows. An
 * error returns before the log line, so a logged count belongs to a committed write.
 */
#include "core/log.h"
#include "db_bulk_ops/logger.h"
#include "db_bulk_ops/write_call.h"
#include "db_bulk_ops/writers.h"

namespace kemra::db_bulk_ops {

using detail::excluded;

namespace {

// Order is binding: "stream_id" becomes ?1 and "title", the 23rd name, ?23. A column added in the
// middle shifts each later number in bind_movie; one added at the end needs a new bind there.
const std::vector<std::string_view> MOVIE_COLUMNS = { "stream_id", "source_id", "category_ids", "name", "tmdb_id",
    "imdb_id", "added", "backdrop_path", "popularity", "match_attempted", "container_extension", "rating", "director",
    "year", "cast", "plot", "genre", "duration_secs", "duration", "stream_icon", "direct_url", "release_date", "title" };

// Past the key, the first ten columns match the movie list, then the two diverge. Names go into
// the SQL unquoted and as spelled, so "releaseDate" here and "release_date" for movies are not
// interchangeable.
const std::vector<std::string_view> SERIES_COLUMNS = { "series_id", "source_id", "category_ids", "name", "tmdb_id",
    "imdb_id", "added", "backdrop_path", "popularity", "match_attempted", "_stalker_category", "cover", "plot", "cast",
    "director", "genre", "releaseDate", "rating", "youtube_trailer", "episode_run_time", "title", "last_modified",
    "year", "stream_type", "stream_icon", "direct_url", "rating_5based", "category_id", "_stalker_raw_id" };

const std::vector<std::string_view> VOD_CATEGORY_COLUMNS = { "category_id", "source_id", "name", "type", "enabled",
    "display_order" };

// What metadata matching found stays when a provider sync sends nothing for it.
bool is_enrichment(std::string_view column)
{
    // A column not named here takes the incoming value even when that is NULL, so a sync without a
    // plot clears the stored plot.
    return column == "tmdb_id" || column == "imdb_id" || column == "backdrop_path" || column == "popularity"
        || column == "match_attempted";
}

// An upsert in which the provider's NULL leaves the enrichment columns as they are.
std::string enriched_upsert_sql(
    std::string_view table, std::string_view key, const std::vector<std::string_view>& columns)
{
    // For tmdb_id in vodMovies this gives COALESCE(excluded.tmdb_id, vodMovies.tmdb_id): with 12
    // stored, an incoming NULL keeps 12 and an incoming 34 replaces it. Just NULL falls through,
    // so an empty string or a zero overwrites what was stored. The key never gets here, as
    // upsert_sql leaves it out of the SET part.
    return detail::upsert_sql(table, key, columns, [table](std::string_view column) {
        if (is_enrichment(column))
            return fmt::format("COALESCE(excluded.{0}, {1}.{0})", column, table);
        return excluded(column);
    });
}

void bind_movie(db::Statement& s, const BulkMovie& m)
{
    // One prepared statement serves all rows of a call, so each parameter is set again for each
    // row; one left out would not carry this row's value.
    s.bind(1, m.stream_id);
    s.bind(2, m.source_id);
    s.bind(3, m.category_ids);
    s.bind(4, m.name);
    s.bind(5, m.tmdb_id);
    s.bind(6, m.imdb_id);
    s.bind(7, m.added);
    s.bind(8, m.backdrop_path);
    s.bind(9, m.popularity);
    s.bind(10, m.match_attempted);
    s.bind(11, m.container_extension);
    s.bind(12, m.rating);
    s.bind(13, m.director);
    s.bind(14, m.year);
    s.bind(15, m.cast);
    s.bind(16, m.plot);
    s.bind(17, m.genre);
    s.bind(18, m.duration_secs);
    s.bind(19, m.duration);
    s.bind(20, m.stream_icon);
    s.bind(21, m.direct_url);
    s.bind(22, m.release_date);
    s.bind(23, m.title);
}

void bind_series(db::Statement& s, const BulkSeries& r)
{
    s.bind(1, r.series_id);
    s.bind(2, r.source_id);
    s.bind(3, r.category_ids);
    s.bind(4, r.name);
    s.bind(5, r.tmdb_id);
    s.bind(6, r.imdb_id);
    s.bind(7, r.added);
    s.bind(8, r.backdrop_path);
    s.bind(9, r.popularity);
    s.bind(10, r.match_attempted);
    s.bind(11, r._stalker_category);
    s.bind(12, r.cover);
    s.bind(13, r.plot);
    s.bind(14, r.cast);
    s.bind(15, r.director);
    s.bind(16, r.genre);
    // Position 17, not the name, ties this field to the column spelled releaseDate.
    s.bind(17, r.release_date);
    s.bind(18, r.rating);
    s.bind(19, r.youtube_trailer);
    s.bind(20, r.episode_run_time);
    s.bind(21, r.title);
    s.bind(22, r.last_modified);
    s.bind(23, r.year);
    s.bind(24, r.stream_type);
    s.bind(25, r.stream_icon);
    s.bind(26, r.direct_url);
    s.bind(27, r.rating_5based);
    s.bind(28, r.category_id);
    s.bind(29, r._stalker_raw_id);
}

// `upsert` runs the statement over the rows on the write's connection.
Result<BulkWriteResult> write_movies(const dvr::DvrDatabase& database, const auto& upsert)
{
    // The SQL is built once per call, inside the transaction. The duration therefore includes
    // building it, waiting for the write lock and fetching pulled rows, but not getting the
    // connection. When a new id occurs twice in one call, the first row counts as inserted and the
    // second as updated.
    auto result = KEMRA_TRY(detail::counted_write(
        database, [&](sqlite3* handle) { return upsert(handle, enriched_upsert_sql("vodMovies", "stream_id", MOVIE_COLUMNS)); }));
    logger()->info("Bulk upsert movies: {} inserted, {} updated in {}ms", result.inserted, result.updated, result.duration_ms);
    return result;
}

Result<BulkWriteResult> write_series(const dvr::DvrDatabase& database, const auto& upsert)
{
    // The conflict target is series_id alone, so a row arriving with a known id but another
    // source_id updates the existing row and changes its source.
    auto result = KEMRA_TRY(detail::counted_write(
        database, [&](sqlite3* handle) { return upsert(handle, enriched_upsert_sql("vodSeries", "series_id", SERIES_COLUMNS)); }));
    logger()->info("Bulk upsert series: {} inserted, {} updated in {}ms", result.inserted, result.updated, result.duration_ms);
    return result;
}
}

Result<BulkWriteResult> upsert_movies(const dvr::DvrDatabase& database, const std::vector<BulkMovie>& movies)
{
    // An empty vector still takes the write lock and prepares the statement, then commits with
    // both counts at zero.
    return write_movies(database, [&](sqlite3* handle, const std::string& sql) {
        return detail::upsert_rows(handle, sql, movies, bind_movie);
    });
}

Result<BulkWriteResult> upsert_movies(const dvr::DvrDatabase& database, const NextMovie& next)
{
    // `next` is called while the transaction is open, so a slow source holds the write lock for as
    // long as it takes. It must not wait for a write on another connection to the same database,
    // which could not proceed until this one ends.
    return write_movies(database, [&](sqlite3* handle, const std::string& sql) {
        return detail::upsert_pulled_rows<BulkMovie>(handle, sql, next, bind_movie);
    });
}

Result<BulkWriteResult> upsert_series(const dvr::DvrDatabase& database, const std::vector<BulkSeries>& series)
{
    return write_series(database, [&](sqlite3* handle, const std::string& sql) {
        return detail::upsert_rows(handle, sql, series, bind_series);
    });
}

Result<BulkWriteResult> upsert_series(const dvr::DvrDatabase& database, const NextSeries& next)
{
    return write_series(database, [&](sqlite3* handle, const std::string& sql) {
        // BulkSeries is spelled out because the row type appears only inside the template's body
        // and cannot be deduced from `next`.
        return detail::upsert_pulled_rows<BulkSeries>(handle, sql, next, bind_series);
    });
}

Result<BulkWriteResult> upsert_vod_categories(
    const dvr::DvrDatabase& database, const std::vector<BulkVodCategory>& categories)
{
    auto result = KEMRA_TRY(detail::counted_write(database, [&](sqlite3* handle) {
        auto sql = detail::upsert_sql("vodCategories", "category_id", VOD_CATEGORY_COLUMNS, [](std::string_view column) {
            // The reverse of the enrichment rule: here the stored value wins. A category stored
            // with enabled 0 stays 0 when the sync sends 1, and the incoming value is used only
            // for a new row or where the stored one is NULL.
            if (column == "enabled" || column == "display_order")
                return fmt::format("COALESCE(vodCategories.{0}, excluded.{0})", column);
            return excluded(column);
        });
        return detail::upsert_rows(handle, sql, categories, [](db::Statement& s, const BulkVodCategory& c) {
            // These six numbers follow VOD_CATEGORY_COLUMNS.
            s.bind(1, c.category_id);
            s.bind(2, c.source_id);
            s.bind(3, c.name);
            s.bind(4, c.type);
            s.bind(5, c.enabled);
            s.bind(6, c.display_order);
        });
    }));
    logger()->info("Bulk upsert VOD categories: {} inserted, {} updated in {}ms", result.inserted, result.updated,
        result.duration_ms);
    return result;
}

}
