#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kemra::sync_provider {

// A JSON value kept as the provider sent it: its kind, and for a string its
// unescaped text, for a number its value as the JSON reader parsed it (a signed
// integer, an integer above the signed range, or a floating value).
struct JsonScalar {
    enum class Kind : std::uint8_t { Absent, Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Absent;
    std::string_view text;
    std::variant<std::int64_t, std::uint64_t, double> number;
    bool flag = false; // a boolean's value
};

// One element of get_live_streams. Texts are views into the reader's buffers.
struct XtreamStream {
    JsonScalar stream_id;
    std::string_view name;
    std::optional<std::string_view> stream_type;
    std::optional<std::string_view> stream_icon;
    std::optional<std::string_view> epg_channel_id;
    std::optional<std::string_view> category_id;
    std::optional<std::string_view> direct_source;
    std::optional<std::string_view> added;
    std::optional<std::string_view> custom_sid;
    std::optional<std::int32_t> tv_archive;
    JsonScalar num;
};

// One element of get_vod_streams. An element may also be an array of its 16
// values in the order of the members below.
struct XtreamVodStream {
    JsonScalar stream_id;
    std::string name; // a number or a boolean as its text; null, a list or an object as ""
    std::optional<std::string_view> title;
    JsonScalar year;
    std::optional<std::string_view> stream_icon;
    Json category_id; // null when absent
    Json category_ids;
    std::optional<std::string_view> container_extension;
    std::optional<std::string_view> plot;
    std::optional<std::string_view> cast;
    std::optional<std::string_view> director;
    std::optional<std::string_view> genre;
    std::optional<std::string_view> releasedate;
    JsonScalar rating;
    JsonScalar rating_5based;
    JsonScalar added;
};

// One element of get_series, or an array of its 18 values in member order.
struct XtreamSeriesStream {
    JsonScalar series_id;
    std::string_view name;
    std::optional<std::string_view> title;
    JsonScalar year;
    JsonScalar cover;
    Json category_id;
    Json category_ids;
    JsonScalar plot;
    JsonScalar cast;
    JsonScalar director;
    JsonScalar genre;
    JsonScalar release_date; // the key releaseDate
    JsonScalar rating;
    JsonScalar rating_5based;
    JsonScalar added;
    JsonScalar last_modified;
    JsonScalar episode_run_time;
    std::optional<std::string_view> youtube_trailer;
};

// One element of any category list.
struct XtreamCategory {
    std::string_view category_id;
    std::string_view category_name;
    std::optional<std::int32_t> parent_id;
};

// Reads player-API lists strictly: a text field given as anything but a text
// (or null where allowed), an integer field given as anything but a 32-bit
// integer, a missing required key or a listed key repeated in one object fails
// the whole list, and so does any malformed JSON in the answer, under unlisted
// keys too (their values are checked, then dropped). The views of one answer
// point into the answer itself or into the reader's buffers: they stay valid
// while the answer lives and until the reader reads the next one.
class XtreamReader {
public:
    XtreamReader();
    ~XtreamReader();
    XtreamReader(const XtreamReader&) = delete;
    XtreamReader& operator=(const XtreamReader&) = delete;

    // `body` gains padding capacity for the SIMD reader and must outlive the views.
    Result<std::vector<XtreamCategory>> categories(std::string& body);
    Result<std::vector<XtreamStream>> streams(std::string& body);
    Result<std::vector<XtreamVodStream>> vod_streams(std::string& body);
    Result<std::vector<XtreamSeriesStream>> series_streams(std::string& body);

    // The same title lists read the same way, none of them kept: `visit` sees
    // each record while its views are valid (only during the call), and an
    // error from it ends the reading with that error. Answers how many records
    // the list held. A long list is read in windows of whole elements of about
    // `window_bytes`, which keeps the reader's own memory small; the outcome
    // and error texts are those of reading it whole. `depth`, when the caller
    // has measured it, is how deep the body nests (see json_nesting_depth).
    static constexpr std::size_t LIST_WINDOW_BYTES = std::size_t(1) << 20;
    using VodStreamVisit = std::function<Result<void>(const XtreamVodStream&)>;
    using SeriesStreamVisit = std::function<Result<void>(const XtreamSeriesStream&)>;
    Result<std::size_t> each_vod_stream(std::string& body, const VodStreamVisit& visit,
        std::size_t window_bytes = LIST_WINDOW_BYTES, std::optional<std::size_t> depth = std::nullopt);
    Result<std::size_t> each_series_stream(std::string& body, const SeriesStreamVisit& visit,
        std::size_t window_bytes = LIST_WINDOW_BYTES, std::optional<std::size_t> depth = std::nullopt);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

// A number as its decimal text (integers plain, other numbers in their shortest
// form with a fraction part); a string as itself; anything else none.
std::optional<std::string> json_value_to_text(const JsonScalar& value);

// The provider's num as a channel number: an integer within 32 bits, or a text
// of an optional sign and digits within 32 bits.
std::optional<std::int32_t> channel_number(const JsonScalar& num);

// The JSON array text of "<source>_<kind>_<id>" for a title's category value
// and category list, first occurrences only, "[]" when there are none.
// Absent values are JSON null.
std::string category_ids_json(const Json& single, const Json& list, std::string_view source_id, std::string_view kind);

// Whether a poster URL may be stored as it is: not an image-service size folder without a file.
bool is_usable_image_url(std::string_view url);

}
