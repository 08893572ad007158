/*
 * Turns JSON values into typed records by walking a table per record type. Each layout_of
 * specialization lists the keys, the accepted kinds and the target members; read_record picks the
 * object or array form, and read_field converts one value and stores it through the member
 * pointer. The first failure travels up through KEMRA_TRY as an Error, so no partly filled record
 * leaves the decoder. The tables are function-local statics, built on first use and only read
 * afterwards. The templates are defined here and not in the header, so the instantiations at the
 * end decide which records other code can decode.
 */
#include "db_bulk_ops/decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

namespace kemra::db_bulk_ops {

namespace {

// Picks the conversion rule in read_field. The member's type alone could not do that:
// OptionalInt32 and FlagOrInteger both fill an optional 32-bit integer, yet only the latter takes
// `true`. OptionalText and NumberOrText share a member type in the same way.
enum class Kind {
    Text,
    OptionalText,
    OptionalInt32,
    OptionalInt64,
    OptionalReal,
    FlagOrInteger, // booleans as 1/0, or a 32-bit integer
    NumberOrText,  // a number turned into its text, or a text
    TextList,
    RowList,
};

// One alternative per storage type, not per Kind, so nine kinds map onto seven alternatives.
template <typename Record>
using Member = std::variant<std::string Record::*, std::optional<std::string> Record::*,
    std::optional<std::int32_t> Record::*, std::optional<std::int64_t> Record::*, std::optional<double> Record::*,
    std::vector<std::string> Record::*, std::vector<std::vector<Json>> Record::*>;

// One row of a layout table. The kind has to fit the alternative held in member: the compiler does
// not check the pair, and a mismatch makes std::get throw std::bad_variant_access when the field
// is first read.
template <typename Record>
struct Field {
    // A view that does not own its text; the tables below fill it from string literals, which live
    // as long as the program.
    std::string_view key;
    Kind kind;
    // Says that the key must be present, not that the value may be null. A null in a required text
    // field is found and then refused by read_text as an invalid type.
    bool required;
    Member<Record> member;
};

// Both forms of a record are read from this one table, so inserting or moving a field also changes
// what each array position means.
template <typename Record>
struct RecordLayout {
    // Appears only in error texts, as in "expected struct BulkChannel".
    std::string_view name;
    // The fewest elements an array form may have: the fields past it, all
    // optional, may be left off its end.
    std::size_t array_min;
    // In declaration order, which is also the array form's order.
    std::vector<Field<Record>> fields;
};

constexpr bool REQUIRED = true;
constexpr bool OPTIONAL = false;

// For a value of the wrong JSON type. A whole number that merely does not fit goes to
// invalid_integer, whose text starts with "invalid value" instead.
Error invalid_type(const Json& found, std::string_view expected)
{
    return Error::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

// For a value that is an integer but out of range: 3000000000 read as 32 bits gives "invalid
// value: integer `3000000000`, expected i32".
Error invalid_integer(const Json& found, std::string_view expected)
{
    return Error::format("invalid value: {}, expected {}", describe_json_value(found), expected);
}

Result<std::string> read_text(const Json& value)
{
    if (!value.is_string())
        return invalid_type(value, "a string");
    return value.get<std::string>();
}

// The unsigned test has to come first, because the JSON library also answers true to
// is_number_integer for unsigned values, and reading one above the signed 64-bit maximum as int64
// would change it. Floating values are refused even when integral, so 5.0 is an invalid type here.
template <typename Integer>
Result<Integer> read_integer(const Json& value, std::string_view expected)
{
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // Compared as unsigned 64-bit before narrowing, so 2147483648 is refused for a 32-bit
        // target instead of turning negative in the cast.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
            return invalid_integer(value, expected);
        return static_cast<Integer>(number);
    }
    // Only signed storage gets this far, which for parsed text means negative numbers; the lower
    // bound matters here, as -2147483649 does not fit 32 bits.
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<Integer>::min() || number > std::numeric_limits<Integer>::max())
            return invalid_integer(value, expected);
        return static_cast<Integer>(number);
    }
    return invalid_type(value, expected);
}

// Integers are welcome too, so 25 becomes 25.0. A text holding a number is not converted.
Result<double> read_real(const Json& value)
{
    if (!value.is_number())
        return invalid_type(value, "f64");
    return value.get<double>();
}

// Flags arrive as booleans from some callers and as numbers from others. An
// integer outside 32 bits is refused rather than wrapped into another value.
Result<std::optional<std::int32_t>> read_flag_or_integer(const Json& value)
{
    // Null counts as "not given" and yields an empty optional, not 0.
    if (value.is_null())
        return std::optional<std::int32_t> {};
    if (value.is_boolean())
        return std::optional<std::int32_t> { value.get<bool>() ? 1 : 0 };
    // is_number is true for floating values as well, so they are turned away first. Otherwise 1.5
    // would reach read_integer and fail with its "invalid type" text instead of this one.
    if (value.is_number_float())
        return Error { "expected integer" };
    // The integer is not limited to 0 and 1: a channel_num of 205 stays 205.
    if (value.is_number())
        return std::optional<std::int32_t> { KEMRA_TRY(read_integer<std::int32_t>(value, "i32")) };
    return Error { "expected boolean or integer" };
}

// A text passes through unchanged and is not checked for being numeric. Numbers take the form
// number_text gives them, so 7 becomes "7" and 7.0 becomes "7.0".
Result<std::optional<std::string>> read_number_or_text(const Json& value)
{
    if (value.is_null())
        return std::optional<std::string> {};
    if (value.is_string())
        return std::optional<std::string> { value.get<std::string>() };
    if (value.is_number())
        return std::optional<std::string> { number_text(value) };
    return Error { "expected number or string" };
}

// An empty array gives an empty list, while null is refused, unlike in the optional kinds. A null
// element fails the whole list, since read_text accepts strings only.
Result<std::vector<std::string>> read_text_list(const Json& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value)
        texts.push_back(KEMRA_TRY(read_text(element)));
    return texts;
}

// Checks only that there is an array of arrays. The cells are copied as raw JSON with their types
// untouched, and rows of different lengths pass.
Result<std::vector<std::vector<Json>>> read_row_list(const Json& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<std::vector<Json>> rows;
    rows.reserve(value.size());
    for (const auto& row : value) {
        if (!row.is_array())
            return invalid_type(row, "a sequence");
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

// Adds "null means empty" to a reader that knows only real values. T must be named by the caller
// because it cannot be deduced from the arguments; read has to return a Result of that T.
template <typename T>
Result<std::optional<T>> optional_of(const Json& value, auto read)
{
    if (value.is_null())
        return std::optional<T> {};
    return std::optional<T> { KEMRA_TRY(read(value)) };
}

// Converts one value and assigns it only once the conversion succeeded. Each case names the same
// member type as the tables use for that kind, so a new Kind needs a case here and, for a new
// storage type, an alternative in Member.
template <typename Record>
Result<void> read_field(Record& record, const Field<Record>& field, const Json& value)
{
    switch (field.kind) {
    case Kind::Text:
        record.*std::get<std::string Record::*>(field.member) = KEMRA_TRY(read_text(value));
        break;
    case Kind::OptionalText:
        record.*std::get<std::optional<std::string> Record::*>(field.member)
            = KEMRA_TRY(optional_of<std::string>(value, read_text));
        break;
    case Kind::OptionalInt32:
        // The lambda supplies the second argument of read_integer, the type name that ends up in
        // the error text, as optional_of calls its reader with the value alone.
        record.*std::get<std::optional<std::int32_t> Record::*>(field.member) = KEMRA_TRY(optional_of<std::int32_t>(
            value, [](const Json& v) { return read_integer<std::int32_t>(v, "i32"); }));
        break;
    case Kind::OptionalInt64:
        record.*std::get<std::optional<std::int64_t> Record::*>(field.member) = KEMRA_TRY(optional_of<std::int64_t>(
            value, [](const Json& v) { return read_integer<std::int64_t>(v, "i64"); }));
        break;
    case Kind::OptionalReal:
        record.*std::get<std::optional<double> Record::*>(field.member) = KEMRA_TRY(optional_of<double>(value, read_real));
        break;
    case Kind::FlagOrInteger:
        record.*std::get<std::optional<std::int32_t> Record::*>(field.member) = KEMRA_TRY(read_flag_or_integer(value));
        break;
    case Kind::NumberOrText:
        record.*std::get<std::optional<std::string> Record::*>(field.member) = KEMRA_TRY(read_number_or_text(value));
        break;
    case Kind::TextList:
        record.*std::get<std::vector<std::string> Record::*>(field.member) = KEMRA_TRY(read_text_list(value));
        break;
    case Kind::RowList:
        record.*std::get<std::vector<std::vector<Json>> Record::*>(field.member) = KEMRA_TRY(read_row_list(value));
        break;
    }
    return {};
}

// Works in two passes, so a wrong type in a present field is reported ahead of a missing field.
// For a BulkChannel, {"stream_id": 5} fails with "invalid type: integer `5`, expected a string",
// although source_id and name are missing too.
template <typename Record>
Result<Record> read_object(const Json& object, const RecordLayout<Record>& layout)
{
    // The bridge's JSON reader has already merged repeated keys, so "duplicate
    // field" cannot arise here.
    Record record {};
    // The loop follows the layout and not the object, so unknown keys are ignored and the first
    // error depends on table order, not on the order of the keys.
    for (const auto& field : layout.fields) {
        auto found = object.find(field.key);
        if (found == object.end())
            continue;
        KEMRA_TRY(read_field(record, field, *found));
    }
    // Also goes in table order: an empty object decoded as BulkChannel is reported as missing
    // `stream_id`.
    for (const auto& field : layout.fields) {
        if (field.required && !object.contains(field.key))
            return Error::format("missing field `{}`", field.key);
    }
    return record;
}

// Values are converted before the length is judged, so a bad value wins over a wrong element
// count. Both length checks come afterwards and still reject the record.
template <typename Record>
Result<Record> read_array(const Json& array, const RecordLayout<Record>& layout)
{
    Record record {};
    // Keeps the index inside both the array and the table; surplus elements are not read and lead
    // to the error at the end.
    auto given = std::min(array.size(), layout.fields.size());
    for (std::size_t position = 0; position < given; ++position)
        KEMRA_TRY(read_field(record, layout.fields[position], array[position]));
    if (array.size() < layout.array_min) {
        // Named by the first required field missing; a record whose array form
        // takes every element is named by the first element missing.
        auto position = array.size();
        // For a BulkChannel array of 2 elements, position 2 is the optional category_ids, so the
        // search moves on to name and reports "invalid length 3, expected struct BulkChannel with
        // 25 elements".
        while (position < layout.array_min && !layout.fields[position].required)
            ++position;
        // No required field was found in the gap, so the actual length is reported. A
        // BulkChannelMetadata array of 5 has only optional fields left, runs up to 11 and goes
        // back to 5.
        if (position == layout.array_min)
            position = array.size();
        return Error::format(
            "invalid length {}, expected struct {} with {} elements", position, layout.name, layout.fields.size());
    }
    if (array.size() > layout.fields.size())
        return Error::format("invalid length {}, expected fewer elements in array", array.size());
    return record;
}

// The JSON type alone selects the form. Anything else, null included, fails with a text such as
// "invalid type: null, expected struct BulkMovie".
template <typename Record>
Result<Record> read_record(const Json& value, const RecordLayout<Record>& layout)
{
    if (value.is_object())
        return read_object(value, layout);
    if (value.is_array())
        return read_array(value, layout);
    return invalid_type(value, fmt::format("struct {}", layout.name));
}

// Declared without a general definition, so a record type that lacks a specialization breaks the
// build instead of decoding from an empty table.
template <typename Record>
const RecordLayout<Record>& layout_of();

using K = Kind;

template <>
const RecordLayout<BulkChannel>& layout_of<BulkChannel>()
{
    using R = BulkChannel;
    // The minimum of 4 reaches to name, the last required field; category_ids before it needs a
    // null placeholder when it has no value. Note that tv_archive_duration precedes
    // xtream_stream_id here, while the SQL column list of the channel writer has them the other
    // way round.
    static const RecordLayout<R> layout { "BulkChannel", 4,
        {
            { "stream_id", K::Text, REQUIRED, &R::stream_id },
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "category_ids", K::OptionalText, OPTIONAL, &R::category_ids },
            { "name", K::Text, REQUIRED, &R::name },
            { "channel_num", K::FlagOrInteger, OPTIONAL, &R::channel_num },
            { "is_favorite", K::FlagOrInteger, OPTIONAL, &R::is_favorite },
            { "enabled", K::FlagOrInteger, OPTIONAL, &R::enabled },
            { "stream_type", K::OptionalText, OPTIONAL, &R::stream_type },
            { "stream_icon", K::OptionalText, OPTIONAL, &R::stream_icon },
            { "epg_channel_id", K::OptionalText, OPTIONAL, &R::epg_channel_id },
            { "added", K::OptionalText, OPTIONAL, &R::added },
            { "custom_sid", K::OptionalText, OPTIONAL, &R::custom_sid },
            { "tv_archive", K::FlagOrInteger, OPTIONAL, &R::tv_archive },
            { "direct_source", K::OptionalText, OPTIONAL, &R::direct_source },
            { "direct_url", K::OptionalText, OPTIONAL, &R::direct_url },
            { "xmltv_id", K::OptionalText, OPTIONAL, &R::xmltv_id },
            { "series_no", K::FlagOrInteger, OPTIONAL, &R::series_no },
            { "live", K::FlagOrInteger, OPTIONAL, &R::live },
            { "provider_order", K::OptionalInt32, OPTIONAL, &R::provider_order },
            { "is_adult", K::FlagOrInteger, OPTIONAL, &R::is_adult },
            { "tv_archive_duration", K::OptionalInt32, OPTIONAL, &R::tv_archive_duration },
            { "xtream_stream_id", K::OptionalText, OPTIONAL, &R::xtream_stream_id },
            { "catchup_type", K::OptionalText, OPTIONAL, &R::catchup_type },
            { "catchup_source", K::OptionalText, OPTIONAL, &R::catchup_source },
            { "catchup_days", K::FlagOrInteger, OPTIONAL, &R::catchup_days },
        } };
    return layout;
}

template <>
const RecordLayout<BulkCategory>& layout_of<BulkCategory>()
{
    using R = BulkCategory;
    // The three required fields come first, so an array of 3 is complete and a fourth element
    // would be parent_id.
    static const RecordLayout<R> layout { "BulkCategory", 3,
        {
            { "category_id", K::Text, REQUIRED, &R::category_id },
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "category_name", K::Text, REQUIRED, &R::category_name },
            { "parent_id", K::OptionalInt32, OPTIONAL, &R::parent_id },
            { "enabled", K::FlagOrInteger, OPTIONAL, &R::enabled },
            { "display_order", K::OptionalInt32, OPTIONAL, &R::display_order },
            { "channel_count", K::OptionalInt32, OPTIONAL, &R::channel_count },
            { "filter_words", K::OptionalText, OPTIONAL, &R::filter_words },
            { "folder_id", K::OptionalText, OPTIONAL, &R::folder_id },
        } };
    return layout;
}

template <>
const RecordLayout<BulkProgram>& layout_of<BulkProgram>()
{
    using R = BulkProgram;
    // The last field is required, so the minimum is the full 8, and an array without subtitle or
    // description must carry null in their places.
    static const RecordLayout<R> layout { "BulkProgram", 8,
        {
            { "id", K::Text, REQUIRED, &R::id },
            { "stream_id", K::Text, REQUIRED, &R::stream_id },
            { "title", K::Text, REQUIRED, &R::title },
            { "subtitle", K::OptionalText, OPTIONAL, &R::subtitle },
            { "description", K::OptionalText, OPTIONAL, &R::description },
            { "start", K::Text, REQUIRED, &R::start },
            { "end", K::Text, REQUIRED, &R::end },
            { "source_id", K::Text, REQUIRED, &R::source_id },
        } };
    return layout;
}

template <>
const RecordLayout<BulkChannelMetadata>& layout_of<BulkChannelMetadata>()
{
    using R = BulkChannelMetadata;
    // Only two fields are required, yet the array form demands all 11 elements. The object form
    // may leave out the other nine.
    static const RecordLayout<R> layout { "BulkChannelMetadata", 11,
        {
            { "stream_id", K::Text, REQUIRED, &R::stream_id },
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "resolution_width", K::OptionalInt64, OPTIONAL, &R::resolution_width },
            { "resolution_height", K::OptionalInt64, OPTIONAL, &R::resolution_height },
            { "fps", K::OptionalReal, OPTIONAL, &R::fps },
            { "audio_channels", K::OptionalText, OPTIONAL, &R::audio_channels },
            { "quality_label", K::OptionalText, OPTIONAL, &R::quality_label },
            { "video_bitrate_kbps", K::OptionalInt64, OPTIONAL, &R::video_bitrate_kbps },
            { "audio_bitrate_kbps", K::OptionalInt64, OPTIONAL, &R::audio_bitrate_kbps },
            { "bitrate_kbps", K::OptionalInt64, OPTIONAL, &R::bitrate_kbps },
            { "last_updated", K::OptionalText, OPTIONAL, &R::last_updated },
        } };
    return layout;
}

template <>
const RecordLayout<BulkMovie>& layout_of<BulkMovie>()
{
    using R = BulkMovie;
    // rating and year take a number or a text and are kept as text, so a year of 1999 is stored as
    // "1999". The other optional texts refuse numbers.
    static const RecordLayout<R> layout { "BulkMovie", 4,
        {
            { "stream_id", K::Text, REQUIRED, &R::stream_id },
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "category_ids", K::OptionalText, OPTIONAL, &R::category_ids },
            { "name", K::Text, REQUIRED, &R::name },
            { "tmdb_id", K::OptionalInt64, OPTIONAL, &R::tmdb_id },
            { "imdb_id", K::OptionalText, OPTIONAL, &R::imdb_id },
            { "added", K::OptionalText, OPTIONAL, &R::added },
            { "backdrop_path", K::OptionalText, OPTIONAL, &R::backdrop_path },
            { "popularity", K::OptionalReal, OPTIONAL, &R::popularity },
            { "match_attempted", K::OptionalText, OPTIONAL, &R::match_attempted },
            { "container_extension", K::OptionalText, OPTIONAL, &R::container_extension },
            { "rating", K::NumberOrText, OPTIONAL, &R::rating },
            { "director", K::OptionalText, OPTIONAL, &R::director },
            { "year", K::NumberOrText, OPTIONAL, &R::year },
            { "cast", K::OptionalText, OPTIONAL, &R::cast },
            { "plot", K::OptionalText, OPTIONAL, &R::plot },
            { "genre", K::OptionalText, OPTIONAL, &R::genre },
            { "duration_secs", K::OptionalInt64, OPTIONAL, &R::duration_secs },
            { "duration", K::OptionalText, OPTIONAL, &R::duration },
            { "stream_icon", K::OptionalText, OPTIONAL, &R::stream_icon },
            { "direct_url", K::OptionalText, OPTIONAL, &R::direct_url },
            { "release_date", K::OptionalText, OPTIONAL, &R::release_date },
            { "title", K::OptionalText, OPTIONAL, &R::title },
        } };
    return layout;
}

template <>
const RecordLayout<BulkSeries>& layout_of<BulkSeries>()
{
    using R = BulkSeries;
    // rating keeps its text form, whereas rating_5based is a real number and refuses a text such
    // as "4.5".
    static const RecordLayout<R> layout { "BulkSeries", 4,
        {
            { "series_id", K::Text, REQUIRED, &R::series_id },
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "category_ids", K::OptionalText, OPTIONAL, &R::category_ids },
            { "name", K::Text, REQUIRED, &R::name },
            { "tmdb_id", K::OptionalInt64, OPTIONAL, &R::tmdb_id },
            { "imdb_id", K::OptionalText, OPTIONAL, &R::imdb_id },
            { "added", K::OptionalText, OPTIONAL, &R::added },
            { "backdrop_path", K::OptionalText, OPTIONAL, &R::backdrop_path },
            { "popularity", K::OptionalReal, OPTIONAL, &R::popularity },
            { "match_attempted", K::OptionalText, OPTIONAL, &R::match_attempted },
            { "_stalker_category", K::OptionalText, OPTIONAL, &R::_stalker_category },
            { "cover", K::OptionalText, OPTIONAL, &R::cover },
            { "plot", K::OptionalText, OPTIONAL, &R::plot },
            { "cast", K::OptionalText, OPTIONAL, &R::cast },
            { "director", K::OptionalText, OPTIONAL, &R::director },
            { "genre", K::OptionalText, OPTIONAL, &R::genre },
            { "release_date", K::OptionalText, OPTIONAL, &R::release_date },
            // Providers send a series' rating as a number as often as a text.
            { "rating", K::NumberOrText, OPTIONAL, &R::rating },
            { "youtube_trailer", K::OptionalText, OPTIONAL, &R::youtube_trailer },
            { "episode_run_time", K::OptionalText, OPTIONAL, &R::episode_run_time },
            { "title", K::OptionalText, OPTIONAL, &R::title },
            { "last_modified", K::OptionalText, OPTIONAL, &R::last_modified },
            { "year", K::NumberOrText, OPTIONAL, &R::year },
            { "stream_type", K::OptionalText, OPTIONAL, &R::stream_type },
            { "stream_icon", K::OptionalText, OPTIONAL, &R::stream_icon },
            { "direct_url", K::OptionalText, OPTIONAL, &R::direct_url },
            { "rating_5based", K::OptionalReal, OPTIONAL, &R::rating_5based },
            { "category_id", K::OptionalText, OPTIONAL, &R::category_id },
            { "_stalker_raw_id", K::OptionalText, OPTIONAL, &R::_stalker_raw_id },
        } };
    return layout;
}

template <>
const RecordLayout<SourceMetaUpdate>& layout_of<SourceMetaUpdate>()
{
    using R = SourceMetaUpdate;
    // Only source_id is needed, so an array of one text is a valid update. The four counts are
    // integers, but active_cons and max_connections must arrive as texts; a bare number there
    // fails the record.
    static const RecordLayout<R> layout { "SourceMetaUpdate", 1,
        {
            { "source_id", K::Text, REQUIRED, &R::source_id },
            { "epg_url", K::OptionalText, OPTIONAL, &R::epg_url },
            { "last_synced", K::OptionalText, OPTIONAL, &R::last_synced },
            { "vod_last_synced", K::OptionalText, OPTIONAL, &R::vod_last_synced },
            { "channel_count", K::OptionalInt32, OPTIONAL, &R::channel_count },
            { "category_count", K::OptionalInt32, OPTIONAL, &R::category_count },
            { "vod_movie_count", K::OptionalInt32, OPTIONAL, &R::vod_movie_count },
            { "vod_series_count", K::OptionalInt32, OPTIONAL, &R::vod_series_count },
            { "expiry_date", K::OptionalText, OPTIONAL, &R::expiry_date },
            { "active_cons", K::OptionalText, OPTIONAL, &R::active_cons },
            { "max_connections", K::OptionalText, OPTIONAL, &R::max_connections },
            { "error", K::OptionalText, OPTIONAL, &R::error },
            { "epg_timeshift_hours", K::OptionalReal, OPTIONAL, &R::epg_timeshift_hours },
        } };
    return layout;
}

template <>
const RecordLayout<BulkInsertRequest>& layout_of<BulkInsertRequest>()
{
    using R = BulkInsertRequest;
    // All five fields are required, in both forms. The table name, the columns and the operation
    // are read as plain texts, and their content is not checked at this stage.
    static const RecordLayout<R> layout { "BulkInsertRequest", 5,
        {
            { "table", K::Text, REQUIRED, &R::table },
            { "primaryKey", K::Text, REQUIRED, &R::primaryKey },
            { "columns", K::TextList, REQUIRED, &R::columns },
            { "rows", K::RowList, REQUIRED, &R::rows },
            { "operation", K::Text, REQUIRED, &R::operation },
        } };
    return layout;
}

}

// Supplies the "found" half of the error texts. Containers are named by type only, so a large
// array or object does not end up in a message.
std::string describe_json_value(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    // Signed and unsigned storage are read separately, since a value above the signed 64-bit
    // maximum would print wrongly through int64.
    case Json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", number_text(value));
    case Json::value_t::string:
        // dump() brings its own quotes and escapes, which is why there are no backticks around the
        // value.
        return fmt::format("string {}", value.dump());
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return value.type_name();
    }
}

// Tests unsigned before signed for the same reason as read_integer: is_number_integer is true for
// both.
std::string number_text(const Json& number)
{
    if (number.is_number_unsigned())
        return fmt::format("{}", number.get<std::uint64_t>());
    if (number.is_number_integer())
        return fmt::format("{}", number.get<std::int64_t>());
    auto text = fmt::format("{}", number.get<double>());
    // A double of 7.0 formats as "7" and gets ".0" back, so it stays distinct from the integer 7.
    // Texts like "7.5" or "1e+30" already show that they are not integers and are left alone.
    if (text.find_first_of(".eEn") == std::string::npos) // "n": inf and nan have no point to add
        text += ".0";
    return text;
}

template <typename Record>
Result<Record> decode_record(const Json& value)
{
    return read_record(value, layout_of<Record>());
}

// All or nothing: when a later element fails, the records decoded before it are dropped with the
// vector. An empty array gives an empty vector.
template <typename Record>
Result<std::vector<Record>> decode_records(const Json& value)
{
    if (!value.is_array())
        return invalid_type(value, "a sequence");
    std::vector<Record> records;
    records.reserve(value.size());
    const auto& layout = layout_of<Record>();
    for (const auto& element : value)
        records.push_back(KEMRA_TRY(read_record(element, layout)));
    return records;
}

Result<std::vector<std::string>> decode_text_list(const Json& value)
{
    return read_text_list(value);
}

// Emits both decoders for one record type. A new record needs a line below as well as its layout,
// or callers in other source files will not link.
#define KEMRA_DECODABLE(Record)                                     \
    template Result<Record> decode_record<Record>(const Json&);     \
    template Result<std::vector<Record>> decode_records<Record>(const Json&);

KEMRA_DECODABLE(BulkChannel)
KEMRA_DECODABLE(BulkCategory)
KEMRA_DECODABLE(BulkProgram)
KEMRA_DECODABLE(BulkChannelMetadata)
KEMRA_DECODABLE(BulkMovie)
KEMRA_DECODABLE(BulkSeries)
KEMRA_DECODABLE(SourceMetaUpdate)
KEMRA_DECODABLE(BulkInsertRequest)

#undef KEMRA_DECODABLE

}
