/*
 * Builds the database rows for movies and series out of decoded provider records. A title first
 * goes through title_id_text, which yields none unless there is id text and something to list the
 * title under; that result is the id_text fill_row expects. fill_row writes into a row the caller
 * may reuse, so it assigns or clears fields instead of assuming a fresh row. movie_row and
 * series_row run both steps on a new row, while the sync calls the steps itself. VodRowContext
 * holds views and a pointer, so the texts and the map behind it must outlive the calls.
 */
#include "sync_provider/vod_rows.h"

#include "sync_provider/sync.h"
#include "sync_provider/unicode.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace kemra::sync_provider {

namespace {

using Kind = JsonScalar::Kind;

// The setters assign into the row's own texts, so a reused row keeps their buffers.
void set_text(std::optional<std::string>& field, std::string_view text)
{
    if (field)
        field->assign(text);
    else
        field.emplace(text);
}

// An absent value clears the field; otherwise a reused row would carry the previous title's text
// into this one.
void set_text(std::optional<std::string>& field, const std::optional<std::string_view>& value)
{
    if (value)
        set_text(field, *value);
    else
        field.reset();
}

// A number is dropped here rather than turned into text as in set_value_text: a plot of 5 leaves
// the field without a value.
void set_string_only(std::optional<std::string>& field, const JsonScalar& value)
{
    if (value.kind == Kind::String)
        set_text(field, value.text);
    else
        field.reset();
}

// A number or a string as its text (see json_value_to_text), else none.
void set_value_text(std::optional<std::string>& field, const JsonScalar& value)
{
    if (value.kind == Kind::String)
        set_text(field, value.text);
    else if (value.kind == Kind::Number)
        field = json_value_to_text(value);
    else
        field.reset();
}

// Source "s1" and id "42" give "s1_42". The sync formats the ids it reports for the caller's
// clean-up the same way, and stored_added is looked up by this text, so they must change together.
void set_id(std::string& field, std::string_view source_id, std::string_view id_text)
{
    field.assign(source_id).append("_").append(id_text);
}

// Shared by lacks_added and set_added, so a title reported as lacking a stamp is one that later
// takes the fallback. If the two tests drifted apart, the sync could skip loading the stored
// values for a title that needs them.
bool is_number_or_string(const JsonScalar& value)
{
    return value.kind == Kind::Number || value.kind == Kind::String;
}

// The series' own stamp: `added` when present and not null, else `last_modified`.
const JsonScalar& series_added(const XtreamSeriesStream& record)
{
    // An empty string counts as present and so hides last_modified.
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

std::string_view fallback_added(const std::string& row_id, const VodRowContext& context)
{
    // Without a map, or with an id the map does not hold, the stamp is `now`. The result is a view
    // into the map or the context.
    if (context.stored_added) {
        if (auto found = context.stored_added->find(row_id); found != context.stored_added->end())
            return found->second;
    }
    return context.now;
}

void set_added(std::optional<std::string>& field, const JsonScalar& value, const std::string& row_id, const VodRowContext& context)
{
    if (is_number_or_string(value))
        set_value_text(field, value);
    else
        set_text(field, fallback_added(row_id, context));
}

// The name a title is listed under: its name, else its title, else a
// placeholder when it at least has a poster.
std::optional<std::string> title_name(std::string_view name, const std::optional<std::string_view>& title,
    std::optional<std::string_view> poster, std::string_view untitled, std::string_view id_text)
{
    // A name of nothing but white space falls through to the title, and " Heat " is listed as
    // "Heat".
    if (auto trimmed = trim(name); !trimmed.empty())
        return std::string(trimmed);
    if (title) {
        if (auto trimmed = trim(*title); !trimmed.empty())
            return std::string(trimmed);
    }
    // The poster only decides whether the title is kept; the id goes into the placeholder, as in
    // "Untitled Movie (42)", to tell such titles apart.
    if (poster && is_usable_image_url(*poster))
        return fmt::format("{} ({})", untitled, id_text);
    return std::nullopt;
}

}

bool lacks_added(const XtreamVodStream& record)
{
    return !is_number_or_string(record.added);
}

// Goes through series_added, so a series with a null `added` but a numeric last_modified does not
// lack a stamp.
bool lacks_added(const XtreamSeriesStream& record)
{
    return !is_number_or_string(series_added(record));
}

std::optional<double> parse_decimal(std::string_view text)
{
    auto digits = text;
    // from_chars takes a leading minus but no plus, so the plus is removed by hand. "+-5" is
    // refused because the remaining "-5" would otherwise parse.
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
    // The whole text must be used up: "7.5" passes, "7.5/10" and "7.5 " do not. from_chars sets
    // `end` behind the matched number even when the value is out of range, so this check covers
    // that case too.
    if (end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Calls title_name with the same arguments as fill_row, so a title accepted here gets a non-empty
// name there. The sync asks in both of its readings; the answer depends on the record alone, which
// keeps the noted ids and the filled rows in step.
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

// A field added to BulkMovie needs an assignment or a reset here, or a reused row keeps the value
// of an earlier title.
void fill_row(const XtreamVodStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkMovie& row)
{
    // The row id has to be set first, because set_added below looks up the stored stamp by it.
    set_id(row.stream_id, context.source_id, id_text);
    row.source_id.assign(context.source_id);
    row.category_ids = category_ids_json(record.category_id, record.category_ids, context.source_id, "vod");
    row.name = title_name(record.name, record.title, record.stream_icon, "Untitled Movie", id_text).value_or("");
    row.tmdb_id.reset();
    row.imdb_id.reset();
    set_added(row.added, record.added, row.stream_id, context);
    row.backdrop_path.reset();
    row.popularity.reset();
    row.match_attempted.reset();
    // A missing and an empty extension both become "mp4". This must stay ahead of direct_url,
    // which dereferences the field.
    set_text(row.container_extension,
        record.container_extension && !record.container_extension->empty() ? *record.container_extension : "mp4");
    set_value_text(row.rating, record.rating);
    set_text(row.director, record.director);
    set_value_text(row.year, record.year);
    set_text(row.cast, record.cast);
    set_text(row.plot, record.plot);
    set_text(row.genre, record.genre);
    row.duration_secs.reset();
    row.duration.reset();
    set_text(row.stream_icon, record.stream_icon);
    row.direct_url = xtream_movie_url(context.base, context.username, context.password, id_text, *row.container_extension);
    set_text(row.release_date, record.releasedate);
    set_text(row.title, record.title);
}

void fill_row(const XtreamSeriesStream& record, std::string_view id_text, const VodRowContext& context, db_bulk_ops::BulkSeries& row)
{
    set_id(row.series_id, context.source_id, id_text);
    row.source_id.assign(context.source_id);
    // "series" is also the kind in the ids of the series category rows the sync writes; with
    // another word here the two would no longer match.
    row.category_ids = category_ids_json(record.category_id, record.category_ids, context.source_id, "series");
    row.name = title_name(record.name, record.title, series_poster(record), "Untitled Series", id_text).value_or("");
    row.tmdb_id.reset();
    row.imdb_id.reset();
    set_added(row.added, series_added(record), row.series_id, context);
    row.backdrop_path.reset();
    row.popularity.reset();
    row.match_attempted.reset();
    row._stalker_category.reset();
    set_string_only(row.cover, record.cover);
    set_string_only(row.plot, record.plot);
    set_string_only(row.cast, record.cast);
    set_string_only(row.director, record.director);
    set_string_only(row.genre, record.genre);
    set_string_only(row.release_date, record.release_date);
    set_value_text(row.rating, record.rating);
    set_text(row.youtube_trailer, record.youtube_trailer);
    set_value_text(row.episode_run_time, record.episode_run_time);
    set_text(row.title, record.title);
    set_value_text(row.last_modified, record.last_modified);
    set_value_text(row.year, record.year);
    // The explicit string_view selects the overload: a bare literal converts equally well to
    // string_view and to the optional, which would make the call ambiguous.
    set_text(row.stream_type, std::string_view("series"));
    row.stream_icon.reset();
    row.direct_url.reset();
    row.rating_5based.reset();
    // The number 4.5 and the text "4.5" give the same value. Text that parse_decimal refuses, such
    // as "4,5", leaves none, and so does another kind, thanks to the reset above.
    if (record.rating_5based.kind == Kind::Number)
        row.rating_5based = std::visit([](auto number) { return static_cast<double>(number); }, record.rating_5based.number);
    else if (record.rating_5based.kind == Kind::String)
        row.rating_5based = parse_decimal(record.rating_5based.text);
    row.category_id.reset();
    row._stalker_raw_id.reset();
}

namespace {

// The Record and Row types pick the overloads; a movie record with a series row finds no fill_row
// and does not compile.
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
