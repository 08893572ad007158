/*
 * Turns the text of a TVmaze answer into records with simdjson's on-demand parser, which moves
 * forward through the body as values are asked for. read_body hands the root value to the
 * read_value overload for the wanted type. For a record, that overload lets read_object walk the
 * fields and sends each known key to read_optional or read_required, which call read_value again
 * for the field's own type. A false from any depth travels up through all of these, and read_body
 * turns it into an empty optional.
 */
#include "tvmaze/read_records.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace kemra::tvmaze {

namespace {

namespace od = simdjson::ondemand;

// TVmaze's own spelling and the page's; a record may carry either, not both.
struct KeyPair {
    std::string_view service;
    std::string_view page;
};
// Only fields with two different spellings need a pair; those spelled alike in both, such as
// "runtime", are compared directly.
constexpr KeyPair AVERAGE_RUNTIME { "averageRuntime", "average_runtime" };
constexpr KeyPair OFFICIAL_SITE { "officialSite", "official_site" };
constexpr KeyPair WEB_CHANNEL { "webChannel", "web_channel" };
constexpr KeyPair DVD_COUNTRY { "dvdCountry", "dvd_country" };

bool is(std::string_view key, KeyPair pair)
{
    return key == pair.service || key == pair.page;
}

// The number's type is asked first, so 45 is read but 45.0 is refused. A value such as
// 9223372036854775808, one above the signed maximum, is reported as unsigned and refused too.
bool read_value(od::value value, std::int64_t& out)
{
    od::number_type type {};
    if (value.get_number_type().get(type) || type != od::number_type::signed_integer)
        return false;
    // simdjson's `get` returns an error code that is zero on success, hence the negation here and
    // the bare use as a failure test elsewhere.
    return !value.get_int64().get(out);
}

// Whole numbers are accepted as well: both 7 and 7.5 can be read as a double.
bool read_value(od::value value, double& out)
{
    return !value.get_double().get(out);
}

bool read_value(od::value value, std::string& out)
{
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    // The view points into the parser's buffer, which goes away when read_body returns; the record
    // needs its own copy.
    out.assign(text);
    return true;
}

// One element that is not a string, null included, fails the whole list. Texts are appended and
// may be left half filled on failure, so callers pass an empty vector and drop it when the answer
// is false.
bool read_value(od::value value, std::vector<std::string>& out)
{
    od::array array;
    if (value.get_array().get(array))
        return false;
    for (auto element : array) {
        od::value item;
        std::string text;
        if (element.get(item) || !read_value(item, text))
            return false;
        out.push_back(std::move(text));
    }
    return true;
}

// A record is read by a function taking the object's value and the record.
template <typename T>
bool read_value(od::value value, T& out);

// Declared ahead because read_optional may need it before its body appears. For a vector it wins
// over the T& form above, being more specialized. That general form has no body, so a record type
// without its own specialization fails to link.
template <typename T>
bool read_value(od::value value, std::vector<T>& out);

// Tells absence from error: for an integer field, null gives an empty optional and success, while
// "60" in quotes gives failure. A missing key never gets here, and the field stays empty as it was
// constructed.
template <typename T>
bool read_optional(od::value value, std::optional<T>& out)
{
    bool null = false;
    if (value.is_null().get(null))
        return false;
    if (null) {
        out.reset();
        return true;
    }
    // Read into a local first, so `out` is changed only when the value was read in full.
    T read {};
    if (!read_value(value, read))
        return false;
    out = std::move(read);
    return true;
}

// The flag records that the key occurred, since an id of 0 or an empty name could not be told from
// one that was never sent. Null is not accepted here: it goes straight to read_value, which
// refuses it.
template <typename T>
bool read_required(od::value value, T& out, bool& seen)
{
    seen = true;
    return read_value(value, out);
}

// Walks an object's fields once, refusing a repeated key; `on_field` reads the
// fields it knows and answers true for the rest, which are skipped unread.
template <typename OnField>
bool read_object(od::value value, OnField&& on_field)
{
    od::object object;
    if (value.get_object().get(object))
        return false;
    // Holds the keys of this one object; a nested object gets its own list when its reader runs.
    // The search is linear, which suits the small number of fields in a record.
    std::vector<std::string_view> seen;
    for (auto entry : object) {
        od::field field;
        std::string_view key;
        if (std::move(entry).get(field) || field.unescaped_key().get(key))
            return false;
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return false;
        seen.push_back(key);
        if (!on_field(key, field.value()))
            return false;
    }
    return true;
}

// The two spellings of one field count as one key.
bool both_spellings(std::string_view key, KeyPair pair, bool& seen)
{
    if (!is(key, pair))
        return false;
    // Reached on the second sighting. With "webChannel" followed by "web_channel", the first call
    // sets the flag and answers false, so the field is read; the second answers true and the
    // caller refuses the record. The same spelling sent twice is already caught by read_object.
    if (seen)
        return true;
    seen = true;
    return false;
}

// The specializations run from the inner records to the outer ones, image before show, because a
// specialization must be declared before the first use of the template for its type. Keep that
// order when adding one.
template <>
bool read_value(od::value value, TvMazeImage& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        if (key == "medium")
            return read_optional(field, out.medium);
        if (key == "original")
            return read_optional(field, out.original);
        return true;
    });
}

// A null network is dealt with by read_optional before this runs, but an object without a name
// fails, and with it the show that contains it.
template <>
bool read_value(od::value value, TvMazeNetwork& out)
{
    bool has_name = false;
    bool ok = read_object(value, [&](std::string_view key, od::value field) {
        return key == "name" ? read_required(field, out.name, has_name) : true;
    });
    return ok && has_name;
}

template <>
bool read_value(od::value value, TvMazeShow& out)
{
    bool has_id = false;
    bool has_name = false;
    bool ok = read_object(value, [&](std::string_view key, od::value field) {
        if (key == "id")
            return read_required(field, out.id, has_id);
        if (key == "name")
            return read_required(field, out.name, has_name);
        if (key == "status")
            return read_optional(field, out.status);
        if (key == "network")
            return read_optional(field, out.network);
        if (key == "image")
            return read_optional(field, out.image);
        if (key == "summary")
            return read_optional(field, out.summary);
        return true;
    });
    // Checked only after the walk, because the keys may come in any order.
    return ok && has_id && has_name;
}

// Both parts are required, so one hit with an unreadable show makes the whole search answer
// unreadable.
template <>
bool read_value(od::value value, TvMazeShowResult& out)
{
    bool has_score = false;
    bool has_show = false;
    bool ok = read_object(value, [&](std::string_view key, od::value field) {
        if (key == "score")
            return read_required(field, out.score, has_score);
        if (key == "show")
            return read_required(field, out.show, has_show);
        return true;
    });
    return ok && has_score && has_show;
}

// Nothing is required: an empty object gives a schedule that is present but has neither time nor
// days.
template <>
bool read_value(od::value value, TvMazeSchedule& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        if (key == "time")
            return read_optional(field, out.time);
        if (key == "days")
            return read_optional(field, out.days);
        return true;
    });
}

// With "average" set to null, the rating itself is present and only its average is absent.
template <>
bool read_value(od::value value, TvMazeRating& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        return key == "average" ? read_optional(field, out.average) : true;
    });
}

template <>
bool read_value(od::value value, TvMazeCountry& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        if (key == "name")
            return read_optional(field, out.name);
        if (key == "code")
            return read_optional(field, out.code);
        if (key == "timezone")
            return read_optional(field, out.timezone);
        return true;
    });
}

// Also reads web channels, whose type is an alias of this one. Unlike the network of a search hit,
// it may come without a name.
template <>
bool read_value(od::value value, TvMazeNetworkDetails& out)
{
    bool official_site = false;
    return read_object(value, [&](std::string_view key, od::value field) {
        // Must come before the reads below, so that a second spelling is refused instead of
        // overwriting the value of the first.
        if (both_spellings(key, OFFICIAL_SITE, official_site))
            return false;
        if (key == "id")
            return read_optional(field, out.id);
        if (key == "name")
            return read_optional(field, out.name);
        if (key == "country")
            return read_optional(field, out.country);
        if (is(key, OFFICIAL_SITE))
            return read_optional(field, out.official_site);
        return true;
    });
}

template <>
bool read_value(od::value value, TvMazeExternals& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        if (key == "tvrage")
            return read_optional(field, out.tvrage);
        if (key == "thetvdb")
            return read_optional(field, out.thetvdb);
        if (key == "imdb")
            return read_optional(field, out.imdb);
        return true;
    });
}

template <>
bool read_value(od::value value, TvMazeLink& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        return key == "href" ? read_optional(field, out.href) : true;
    });
}

// A link that is missing or null stays absent, while an object without "href" gives a link that is
// present and empty.
template <>
bool read_value(od::value value, TvMazeLinks& out)
{
    return read_object(value, [&](std::string_view key, od::value field) {
        if (key == "self")
            return read_optional(field, out.self);
        if (key == "previousepisode")
            return read_optional(field, out.previousepisode);
        if (key == "nextepisode")
            return read_optional(field, out.nextepisode);
        return true;
    });
}

template <>
bool read_value(od::value value, TvMazeShowDetails& out)
{
    bool has_id = false;
    bool has_name = false;
    bool average_runtime = false;
    bool official_site = false;
    bool web_channel = false;
    bool dvd_country = false;
    bool ok = read_object(value, [&](std::string_view key, od::value field) {
        // A key belongs to at most one pair, so no more than one flag changes per field. On the
        // first sighting all four calls answer false and the key goes on to its own branch below,
        // where `is` accepts either spelling.
        if (both_spellings(key, AVERAGE_RUNTIME, average_runtime) || both_spellings(key, OFFICIAL_SITE, official_site)
            || both_spellings(key, WEB_CHANNEL, web_channel) || both_spellings(key, DVD_COUNTRY, dvd_country))
            return false;
        if (key == "id")
            return read_required(field, out.id, has_id);
        if (key == "name")
            return read_required(field, out.name, has_name);
        if (key == "url")
            return read_optional(field, out.url);
        if (key == "type")
            return read_optional(field, out.type);
        if (key == "language")
            return read_optional(field, out.language);
        if (key == "genres")
            return read_optional(field, out.genres);
        if (key == "status")
            return read_optional(field, out.status);
        if (key == "runtime")
            return read_optional(field, out.runtime);
        if (is(key, AVERAGE_RUNTIME))
            return read_optional(field, out.average_runtime);
        if (key == "premiered")
            return read_optional(field, out.premiered);
        if (key == "ended")
            return read_optional(field, out.ended);
        if (is(key, OFFICIAL_SITE))
            return read_optional(field, out.official_site);
        if (key == "schedule")
            return read_optional(field, out.schedule);
        if (key == "rating")
            return read_optional(field, out.rating);
        if (key == "weight")
            return read_optional(field, out.weight);
        if (key == "network")
            return read_optional(field, out.network);
        if (is(key, WEB_CHANNEL))
            return read_optional(field, out.web_channel);
        if (is(key, DVD_COUNTRY))
            return read_optional(field, out.dvd_country);
        if (key == "externals")
            return read_optional(field, out.externals);
        if (key == "image")
            return read_optional(field, out.image);
        if (key == "summary")
            return read_optional(field, out.summary);
        if (key == "updated")
            return read_optional(field, out.updated);
        if (key == "_links")
            return read_optional(field, out.links);
        // Keys not named above are accepted and left unread, so new fields in the service's answer
        // do no harm.
        return true;
    });
    return ok && has_id && has_name;
}

// Only the id is required; an episode whose season or number is null is still read, with that
// field absent.
template <>
bool read_value(od::value value, TvMazeEpisode& out)
{
    bool has_id = false;
    bool ok = read_object(value, [&](std::string_view key, od::value field) {
        if (key == "id")
            return read_required(field, out.id, has_id);
        if (key == "name")
            return read_optional(field, out.name);
        if (key == "season")
            return read_optional(field, out.season);
        if (key == "number")
            return read_optional(field, out.number);
        if (key == "airdate")
            return read_optional(field, out.airdate);
        if (key == "airtime")
            return read_optional(field, out.airtime);
        if (key == "runtime")
            return read_optional(field, out.runtime);
        if (key == "summary")
            return read_optional(field, out.summary);
        if (key == "airstamp")
            return read_optional(field, out.airstamp);
        return true;
    });
    return ok && has_id;
}

template <typename T>
bool read_value(od::value value, std::vector<T>& out)
{
    od::array array;
    if (value.get_array().get(array))
        return false;
    for (auto element : array) {
        od::value item;
        // Made anew for each element; a reused record would keep the previous element's values in
        // the fields this one leaves out.
        T read {};
        if (element.get(item) || !read_value(item, read))
            return false;
        out.push_back(std::move(read));
    }
    return true;
}

// The whole body as one value of T: nothing but whitespace may follow it.
template <typename T>
std::optional<T> read_body(std::string_view body)
{
    // The values and views handed out below refer to the parser, the text and the document, so all
    // three must live until the record is complete. padded_string copies the body and adds the
    // spare bytes that simdjson may read past the end.
    od::parser parser;
    simdjson::padded_string text(body);
    od::document document;
    if (parser.iterate(text).get(document))
        return std::nullopt;
    od::value root;
    T out {};
    // A body that is a bare number, string or null fails here, because get_value on a document
    // yields only an object or an array.
    if (document.get_value().get(root) || !read_value(root, out))
        return std::nullopt;
    // Past the end once the value is read; anything else is trailing content.
    const char* after = nullptr;
    // For "[] []" the location is the second opening bracket, so the call succeeds and the body is
    // refused.
    if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return out;
}

}

// An empty array is a good answer: it gives an empty vector, which differs from the empty optional
// of an unreadable body.
std::optional<std::vector<TvMazeShowResult>> read_show_results(std::string_view body)
{
    return read_body<std::vector<TvMazeShowResult>>(body);
}

std::optional<TvMazeShowDetails> read_show_details(std::string_view body)
{
    return read_body<TvMazeShowDetails>(body);
}

std::optional<std::vector<TvMazeEpisode>> read_episodes(std::string_view body)
{
    return read_body<std::vector<TvMazeEpisode>>(body);
}

}
