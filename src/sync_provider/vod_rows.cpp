#include "sync_provider/vod_rows.h"

#include "sync_provider/sync.h"
#include "sync_provider/unicode.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace kemra::sync_provider {

namespace {

using Kind = JsonScalar::Kind;

std::optional<std::string> text_of(const std::optional<std::string_view>& value)
{
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

std::optional<std::string> string_only(const JsonScalar& value)
{
    return value.kind == Kind::String ? std::optional<std::string>(std::string(value.text)) : std::nullopt;
}

bool is_number_or_string(const JsonScalar& value)
{
    return value.kind == Kind::Number || value.kind == Kind::String;
}

// The series' own stamp: `added` when present and not null, else `last_modified`.
const JsonScalar& series_added(const XtreamSeriesStream& record)
{
    bool has_added = record.added.kind != Kind::Absent && record.added.kind != Kind::Null;
    return has_added ? record.added : record.last_modified;
}

// A series' poster counts only as a string.
std::optional<std::string_view> series_poster(const XtreamSeriesStream& record)
{
    if (record.cover.kind == Kind::String)
        return record.cover.text;
    return std::nullopt;
}

std::string fallback_added(const std::string& row_id, const VodRowContext& context)
{
    if (context.stored_added) {
        if (auto found = context.stored_added->find(row_id); found != context.stored_added->end())
            return found->second;
    }
    return std::string(context.now);
}

std::string added_text(const JsonScalar& value, const std::string& row_id, const VodRowContext& context)
{
    if (is_number_or_string(value))
        return *json_value_to_text(value);
    return fallback_added(row_id, context);
}

// The name a title is listed under: its name, else its title, else a
// placeholder when it at least has a poster.
std::optional<std::string> title_name(std::string_view name, const std::optional<std::string_view>& title,
    std::optional<std::string_view> poster, std::string_view untitled, std::string_view id_text)
{
    if (auto trimmed = trim(name); !trimmed.empty())
        return std::string(trimmed);
    if (title) {
        if (auto trimmed = trim(*title); !trimmed.empty())
            return std::string(trimmed);
    }
    if (poster && is_usable_image_url(*poster))
        return fmt::format("{} ({})", untitled, id_text);
    return std::nullopt;
}

}

bool lacks_added(const XtreamVodStream& record)
{
    return !is_number_or_string(record.added);
}

bool lacks_added(const XtreamSeriesStream& record)
{
    return !is_number_or_string(series_added(record));
}

std::optional<double> parse_decimal(std::string_view text)
{
    auto digits = text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-'))
            return std::nullopt;
    }
    // nan(...) is no decimal number here.
    if (digits.empty() || digits.find('(') != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double reads as infinity or zero, as a decimal conversion rounds.
        bool negative = digits.front() == '-';
        auto exponent = digits.find_first_of("eE");
        bool tiny = exponent != std::string_view::npos && digits.substr(exponent + 1).starts_with('-');
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> title_id_text(const XtreamVodStream& record)
{
    auto id_text = json_value_to_text(record.stream_id);
    if (!id_text || !title_name(record.name, record.title, record.stream_icon, "Untitled Movie", *id_text))
        return std::nullopt;
    return id_text;
}

std::optional<std::string> title_id_text(const XtreamSeriesStream& record)
{
    auto id_text = json_value_to_text(record.series_id);
    if (!id_text || !title_name(record.name, record.title, series_poster(record), "Untitled Series", *id_text))
        return std::nullopt;
    return id_text;
}

void fill_row(const XtreamVodStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkMovie& row)
{
    row.stream_id = fmt::format("{}_{}", context.source_id, id_text);
    row.source_id = context.source_id;
    row.category_ids = category_ids_json(record.category_id, record.category_ids, context.source_id, "vod");
    row.name = title_name(record.name, record.title, record.stream_icon, "Untitled Movie", id_text).value_or("");
    row.tmdb_id.reset();
    row.imdb_id.reset();
    row.added = added_text(record.added, row.stream_id, context);
    row.backdrop_path.reset();
    row.popularity.reset();
    row.match_attempted.reset();
    row.container_extension
        = record.container_extension && !record.container_extension->empty() ? std::string(*record.container_extension) : "mp4";
    row.rating = json_value_to_text(record.rating);
    row.director = text_of(record.director);
    row.year = json_value_to_text(record.year);
    row.cast = text_of(record.cast);
    row.plot = text_of(record.plot);
    row.genre = text_of(record.genre);
    row.duration_secs.reset();
    row.duration.reset();
    row.stream_icon = text_of(record.stream_icon);
    row.direct_url = xtream_movie_url(context.base, context.username, context.password, id_text, *row.container_extension);
    row.release_date = text_of(record.releasedate);
    row.title = text_of(record.title);
}

void fill_row(const XtreamSeriesStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkSeries& row)
{
    row.series_id = fmt::format("{}_{}", context.source_id, id_text);
    row.source_id = context.source_id;
    row.category_ids = category_ids_json(record.category_id, record.category_ids, context.source_id, "series");
    row.name = title_name(record.name, record.title, series_poster(record), "Untitled Series", id_text).value_or("");
    row.tmdb_id.reset();
    row.imdb_id.reset();
    row.added = added_text(series_added(record), row.series_id, context);
    row.backdrop_path.reset();
    row.popularity.reset();
    row.match_attempted.reset();
    row._stalker_category.reset();
    row.cover = string_only(record.cover);
    row.plot = string_only(record.plot);
    row.cast = string_only(record.cast);
    row.director = string_only(record.director);
    row.genre = string_only(record.genre);
    row.release_date = string_only(record.release_date);
    row.rating = json_value_to_text(record.rating);
    row.youtube_trailer = text_of(record.youtube_trailer);
    row.episode_run_time = json_value_to_text(record.episode_run_time);
    row.title = text_of(record.title);
    row.last_modified = json_value_to_text(record.last_modified);
    row.year = json_value_to_text(record.year);
    row.stream_type = "series";
    row.stream_icon.reset();
    row.direct_url.reset();
    row.rating_5based.reset();
    if (record.rating_5based.kind == Kind::Number)
        row.rating_5based = std::visit([](auto number) { return static_cast<double>(number); }, record.rating_5based.number);
    else if (record.rating_5based.kind == Kind::String)
        row.rating_5based = parse_decimal(record.rating_5based.text);
    row.category_id.reset();
    row._stalker_raw_id.reset();
}

namespace {

template <typename Row, typename Record>
std::optional<Row> new_row(const Record& record, const VodRowContext& context)
{
    auto id_text = title_id_text(record);
    if (!id_text)
        return std::nullopt;
    Row row;
    fill_row(record, *id_text, context, row);
    return row;
}

}

std::optional<db_bulk_ops::BulkMovie> movie_row(const XtreamVodStream& record, const VodRowContext& context)
{
    return new_row<db_bulk_ops::BulkMovie>(record, context);
}

std::optional<db_bulk_ops::BulkSeries> series_row(const XtreamSeriesStream& record, const VodRowContext& context)
{
    return new_row<db_bulk_ops::BulkSeries>(record, context);
}

}
