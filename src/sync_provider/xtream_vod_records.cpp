/*
 * Reads movie and series lists of the player API into records, driven by one table per record type
 * that pairs each JSON key with the function reading its value. The same table serves both shapes
 * of an element: an object goes through a lookup by key, an array through its positions. The
 * collecting calls give the body to one reader and return the records. The visiting calls cut a
 * body longer than the window into pieces, read each as a list of its own and hand the records to
 * the caller's visitor. When a piece is malformed, the whole body is read again to get the error
 * text.
 */
#include "sync_provider/list_reader.h"
#include "sync_provider/list_windows.h"
#include "sync_provider/xtream_records.h"

#include <array>

namespace kemra::sync_provider {

using detail::ListReader;
namespace ondemand = simdjson::ondemand;

namespace {

// One key of a record: its name and how its value is read. A record's fields
// are listed in the order of its array form; the first two are required.
template <typename Record>
struct Field {
    std::string_view key;
    // A plain function pointer: the lambdas in the tables capture nothing, so they convert to it
    // and the tables need no allocation per entry.
    Result<void> (*read)(Record&, ondemand::value&, ListReader&);
};

#define KEMRA_ANY(Record, member)                                                                             \
    [](Record& r, ondemand::value& v, ListReader& reader) -> Result<void> {                                    \
        r.member = KEMRA_TRY(reader.any(v));                                                                  \
        return {};                                                                                            \
    }
#define KEMRA_JSON(Record, member)                                                                            \
    [](Record& r, ondemand::value& v, ListReader& reader) -> Result<void> {                                    \
        r.member = KEMRA_TRY(reader.json(v));                                                                 \
        return {};                                                                                            \
    }
#define KEMRA_OPTIONAL_TEXT(Record, member)                                                                   \
    [](Record& r, ondemand::value& v, ListReader& reader) -> Result<void> {                                    \
        r.member = KEMRA_TRY(reader.optional_text(v));                                                        \
        return {};                                                                                            \
    }

// The order is part of the format: Positions reads value n of an array element with entry n, and
// ByKey answers n as the key's bit, so "year" is value 3 and bit 3. The id and the name must stay
// at 0 and 1, because the mask 0b11 used below marks those two as required.
const std::array<Field<XtreamVodStream>, 16> MOVIE_FIELDS = { {
    { "stream_id", KEMRA_ANY(XtreamVodStream, stream_id) },
    { "name",
        [](XtreamVodStream& r, ondemand::value& v, ListReader& reader) -> Result<void> {
            // A name sent as the number 300 becomes the text "300" instead of failing the list.
            // The member owns its text, unlike a series' name, which is a view.
            r.name = KEMRA_TRY(reader.lenient_text(v));
            return {};
        } },
    { "title", KEMRA_OPTIONAL_TEXT(XtreamVodStream, title) },
    { "year", KEMRA_ANY(XtreamVodStream, year) },
    { "stream_icon", KEMRA_OPTIONAL_TEXT(XtreamVodStream, stream_icon) },
    { "category_id", KEMRA_JSON(XtreamVodStream, category_id) },
    { "category_ids", KEMRA_JSON(XtreamVodStream, category_ids) },
    { "container_extension", KEMRA_OPTIONAL_TEXT(XtreamVodStream, container_extension) },
    { "plot", KEMRA_OPTIONAL_TEXT(XtreamVodStream, plot) },
    { "cast", KEMRA_OPTIONAL_TEXT(XtreamVodStream, cast) },
    { "director", KEMRA_OPTIONAL_TEXT(XtreamVodStream, director) },
    { "genre", KEMRA_OPTIONAL_TEXT(XtreamVodStream, genre) },
    { "releasedate", KEMRA_OPTIONAL_TEXT(XtreamVodStream, releasedate) },
    { "rating", KEMRA_ANY(XtreamVodStream, rating) },
    { "rating_5based", KEMRA_ANY(XtreamVodStream, rating_5based) },
    { "added", KEMRA_ANY(XtreamVodStream, added) },
} };

// Here most descriptive fields accept a value of whatever kind, so a number in "plot" is kept,
// while the movie table would fail the list for it. Keys are matched exactly: "releaseDate" here
// and "releasedate" for movies are not interchangeable.
const std::array<Field<XtreamSeriesStream>, 18> SERIES_FIELDS = { {
    { "series_id", KEMRA_ANY(XtreamSeriesStream, series_id) },
    { "name",
        [](XtreamSeriesStream& r, ondemand::value& v, ListReader& reader) -> Result<void> {
            // Strict, unlike a movie's name: a number here fails the list.
            r.name = KEMRA_TRY(reader.text(v));
            return {};
        } },
    { "title", KEMRA_OPTIONAL_TEXT(XtreamSeriesStream, title) },
    { "year", KEMRA_ANY(XtreamSeriesStream, year) },
    { "cover", KEMRA_ANY(XtreamSeriesStream, cover) },
    { "category_id", KEMRA_JSON(XtreamSeriesStream, category_id) },
    { "category_ids", KEMRA_JSON(XtreamSeriesStream, category_ids) },
    { "plot", KEMRA_ANY(XtreamSeriesStream, plot) },
    { "cast", KEMRA_ANY(XtreamSeriesStream, cast) },
    { "director", KEMRA_ANY(XtreamSeriesStream, director) },
    { "genre", KEMRA_ANY(XtreamSeriesStream, genre) },
    { "releaseDate", KEMRA_ANY(XtreamSeriesStream, release_date) },
    { "rating", KEMRA_ANY(XtreamSeriesStream, rating) },
    { "rating_5based", KEMRA_ANY(XtreamSeriesStream, rating_5based) },
    { "added", KEMRA_ANY(XtreamSeriesStream, added) },
    { "last_modified", KEMRA_ANY(XtreamSeriesStream, last_modified) },
    { "episode_run_time", KEMRA_ANY(XtreamSeriesStream, episode_run_time) },
    { "youtube_trailer", KEMRA_OPTIONAL_TEXT(XtreamSeriesStream, youtube_trailer) },
} };

#undef KEMRA_ANY
#undef KEMRA_JSON
#undef KEMRA_OPTIONAL_TEXT

template <typename Record, std::size_t N>
struct Positions {
    // Only a reference to the table, which is good for as long as the program runs because the
    // tables are constants at namespace scope.
    const std::array<Field<Record>, N>& fields;
    static constexpr std::size_t count = N;

    // The index is not checked here; it must be below `count`.
    Result<void> read(Record& record, std::size_t index, ondemand::value& value, ListReader& reader) const
    {
        return fields[index].read(record, value, reader);
    }
};

// Reads one key's value into its member: the member's bit, or -1 for a key the record does not have.
template <typename Record, std::size_t N>
struct ByKey {
    const std::array<Field<Record>, N>& fields;

    Result<int> operator()(Record& record, std::string_view key, ondemand::value& value, ListReader& reader) const
    {
        // A linear search is enough for tables of 16 and 18 entries.
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].key == key) {
                KEMRA_TRY(fields[i].read(record, value, reader));
                return static_cast<int>(i);
            }
        }
        // The value has not been touched at this point, so the reader still has to check it and
        // move past it.
        return -1;
    }
};

template <typename Record, std::size_t N>
Result<std::vector<Record>> read_list(
    ListReader& reader, std::string_view record_name, const std::array<Field<Record>, N>& fields)
{
    // 0b11 has bits 0 and 1 set, the indexes ByKey answers for the first two entries; the two
    // names beside it are the keys of those bits, in the same order. The three must be changed
    // together.
    return reader.read<Record>(
        record_name, ByKey<Record, N> { fields }, 0b11, { fields[0].key, fields[1].key }, Positions<Record, N> { fields });
}

template <typename Record, std::size_t N, typename Visit>
Result<std::size_t> visit_list(
    ListReader& reader, std::string_view record_name, const std::array<Field<Record>, N>& fields, const Visit& visit)
{
    auto on_record = [&visit](Record& record) { return visit(record); };
    // The closing nullptr is what sets this apart from visit_whole_list: without a function there,
    // the elements are not counted ahead of the reading.
    return reader.visit<Record>(record_name, ByKey<Record, N> { fields }, 0b11, { fields[0].key, fields[1].key },
        Positions<Record, N> { fields }, on_record, nullptr);
}

// The whole list read as `read_list` reads it (its elements counted first,
// which decides where some malformed lists are found broken), for its error text.
template <typename Record, std::size_t N, typename Visit>
Result<std::size_t> visit_whole_list(ondemand::parser& parser, std::string& body, std::string_view record_name,
    const std::array<Field<Record>, N>& fields, const Visit& visit)
{
    ListReader reader(parser, body);
    auto on_record = [&visit](Record& record) { return visit(record); };
    return reader.visit<Record>(record_name, ByKey<Record, N> { fields }, 0b11, { fields[0].key, fields[1].key },
        Positions<Record, N> { fields }, on_record, [](std::size_t) {});
}

// A long list is read a window of whole elements at a time, each window as a
// list of its own: the reader's index of the text then stays small and warm
// instead of growing with the answer. A window is made a list in place by
// turning the commas around it into brackets for as long as it is read.
template <typename Record, std::size_t N, typename Visit>
Result<std::size_t> visit_in_windows(ondemand::parser& parser, std::string& body, std::size_t window_bytes,
    std::optional<std::size_t> depth, std::string_view record_name, const std::array<Field<Record>, N>& fields,
    const Visit& visit)
{
    // Tells the two reasons for a failed reading apart. A visitor's own error must reach the
    // caller as it is; without this flag the short path below would read again with a visitor that
    // accepts everything, succeed, and lose that error.
    bool visit_failed = false;
    auto checked_visit = [&](const Record& record) -> Result<void> {
        auto visited = visit(record);
        visit_failed = !visited;
        return visited;
    };
    // Used for second readings: the caller's visitor has possibly seen the records before the
    // fault and must not get them twice.
    auto ignore = [](const Record&) -> Result<void> { return {}; };
    // With the default window a body of 1048576 bytes is still read in one go; one byte more and
    // it is cut.
    if (body.size() <= window_bytes) {
        ListReader whole(parser, body, depth);
        auto read = visit_list(whole, record_name, fields, checked_visit);
        if (read || visit_failed)
            return read;
        return visit_whole_list(parser, body, record_name, fields, ignore);
    }
    // The SIMD reader may load bytes past the end of the text, so the capacity is secured once,
    // before anything points into the body. Growing it later could move the text while it is being
    // read.
    body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    ListWindows windows(body, window_bytes);
    std::size_t count = 0;
    std::size_t windows_read = 0;
    while (auto window = windows.next()) {
        ++windows_read;
        auto [open, close, window_depth] = *window;
        // In [1,2,3,4] cut after the 2, the first window runs from position 0 to the comma at 4
        // and reads as [1,2]; the second runs from that same comma to position 8 and reads as
        // [3,4]. Both end characters are therefore saved and put back around each reading.
        char before = body[open];
        char after = body[close];
        body[open] = '[';
        body[close] = ']';
        ListReader reader(parser, body, open, close + 1, window_depth);
        auto read = visit_list(reader, record_name, fields, checked_visit);
        // Put back before the result is looked at: the second reading below needs the text as it
        // was sent, and a bracket left in place of a comma would break it at the wrong spot.
        body[open] = before;
        body[close] = after;
        if (!read) {
            if (visit_failed)
                return read.error();
            // Whatever breaks a window breaks the whole list: reading it whole
            // says what and where, counted from the start of the answer.
            if (auto again = visit_whole_list(parser, body, record_name, fields, ignore); !again)
                return again.error();
            // Reached only when the whole reading finds nothing wrong; the window's own error
            // stands then.
            return read.error();
        }
        count += read.value();
    }
    // A text that is not plainly one list is read whole: before any window,
    // as if it had never been cut; after some, for what is wrong with it.
    if (!windows.plain()) {
        // With no window read the visitor has seen nothing, so it can be given the records now.
        // Later it could see some twice, hence `ignore` below.
        if (windows_read == 0)
            return visit_whole_list(parser, body, record_name, fields, visit);
        if (auto again = visit_whole_list(parser, body, record_name, fields, ignore); !again)
            return again.error();
        // Even if the whole text reads well, a count would mislead here, since the visitor may
        // have seen only part of the list.
        return Error { "the list could not be read in parts" };
    }
    return count;
}

}

// The ListReader ends with this call, but the views in the records point into `body` or the
// buffers behind m_parser, so they outlast it.
Result<std::vector<XtreamVodStream>> XtreamReader::vod_streams(std::string& body)
{
    ListReader reader(m_parser->parser, body);
    return read_list(reader, "XtreamVodStream", MOVIE_FIELDS);
}

Result<std::vector<XtreamSeriesStream>> XtreamReader::series_streams(std::string& body)
{
    ListReader reader(m_parser->parser, body);
    return read_list(reader, "XtreamSeriesStream", SERIES_FIELDS);
}

// An error may come after `visit` has already seen records from earlier windows; a caller that
// stores them must be able to undo that.
Result<std::size_t> XtreamReader::each_vod_stream(
    std::string& body, const VodStreamVisit& visit, std::size_t window_bytes, std::optional<std::size_t> depth)
{
    return visit_in_windows(m_parser->parser, body, window_bytes, depth, "XtreamVodStream", MOVIE_FIELDS, visit);
}

Result<std::size_t> XtreamReader::each_series_stream(
    std::string& body, const SeriesStreamVisit& visit, std::size_t window_bytes, std::optional<std::size_t> depth)
{
    return visit_in_windows(m_parser->parser, body, window_bytes, depth, "XtreamSeriesStream", SERIES_FIELDS, visit);
}

}
