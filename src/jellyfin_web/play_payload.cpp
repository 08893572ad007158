/*
 * Turns the page's JSON play request into a PlayPayload, and that into the object for the
 * "jellyfin:play" event. Reading goes in stages: a parse with a duplicate check, then url and
 * position_ticks by hand, then the remaining fields in one loop over FIELDS, then the subtitle
 * address. The first failed check ends the read with an error, so a caller gets a full payload or
 * none. The same table drives to_play_event, so one row covers both reading and writing a field.
 */
#include "jellyfin_web/play_payload.h"

#include "core/json_parse.h"
#include "jellyfin_web/web_url.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <set>
#include <variant>

namespace kemra::jellyfin_web {

namespace {

using TextMember = std::optional<std::string> PlayPayload::*;
using IntMember = std::optional<std::int64_t> PlayPayload::*;
using JsonMember = std::optional<Json> PlayPayload::*;

// Text and Integer each have a member type of their own; Array and Any share JsonMember and differ
// only in the check that the value is an array.
enum class Kind : std::uint8_t { Text, Integer, Array, Any };

// One field: its key in the payload, its key in "jellyfin:play" (empty: not
// carried), its kind and member. `url` and `position_ticks` are read apart.
struct Field {
    std::string_view key;
    std::string_view event_key;
    Kind kind;
    std::variant<TextMember, IntMember, JsonMember> member;
};

// Kind and member type must agree in each row: the reader picks its std::get by kind, and a
// mismatch would compile but throw std::bad_variant_access when that key arrives. A new field
// needs its member in PlayPayload, a row here and a larger array size.
const std::array<Field, 24> FIELDS { {
    { "title", "title", Kind::Text, &PlayPayload::title },
    { "item_id", "itemId", Kind::Text, &PlayPayload::item_id },
    { "media_source_id", "mediaSourceId", Kind::Text, &PlayPayload::media_source_id },
    { "subtitle_stream_id", "subtitleStreamId", Kind::Integer, &PlayPayload::subtitle_stream_id },
    { "audio_stream_id", "audioStreamId", Kind::Integer, &PlayPayload::audio_stream_id },
    { "subtitle_url", "subtitleUrl", Kind::Text, &PlayPayload::subtitle_url },
    { "subtitle_tracks", "subtitleTracks", Kind::Array, &PlayPayload::subtitle_tracks },
    { "poster_url", "posterUrl", Kind::Text, &PlayPayload::poster_url },
    { "audio_tracks", "audioTracks", Kind::Array, &PlayPayload::audio_tracks },
    { "chapters", "chapters", Kind::Array, &PlayPayload::chapters },
    { "server_url", "serverUrl", Kind::Text, &PlayPayload::server_url },
    { "api_key", "apiKey", Kind::Text, &PlayPayload::api_key },
    { "series_id", "seriesId", Kind::Text, &PlayPayload::series_id },
    { "series_name", "seriesName", Kind::Text, &PlayPayload::series_name },
    { "series_provider_ids", "seriesProviderIds", Kind::Any, &PlayPayload::series_provider_ids },
    { "series_production_year", "seriesProductionYear", Kind::Integer, &PlayPayload::series_production_year },
    { "item_provider_ids", "itemProviderIds", Kind::Any, &PlayPayload::item_provider_ids },
    { "item_production_year", "itemProductionYear", Kind::Integer, &PlayPayload::item_production_year },
    { "episode_index", "episodeIndex", Kind::Integer, &PlayPayload::episode_index },
    { "episode_parent_index", "episodeParentIndex", Kind::Integer, &PlayPayload::episode_parent_index },
    { "episode_name", "episodeName", Kind::Text, &PlayPayload::episode_name },
    { "episodes", "episodes", Kind::Array, &PlayPayload::episodes },
    { "subtitle_prefs", "subtitlePrefs", Kind::Any, &PlayPayload::subtitle_prefs },
    { "diags", "", Kind::Array, &PlayPayload::diags },
} };

Error wrong_type(std::string_view key, std::string_view expected)
{
    return Error::format("invalid type for `{}`: expected {}", key, expected);
}

Result<std::int64_t> read_integer(std::string_view key, const Json& value)
{
    // A number written as 5.0 is parsed as floating point and so refused. A value above the signed
    // maximum is held as unsigned, and 9223372036854775808 would turn negative in the conversion
    // without the range check.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return Error::format("invalid value for `{}`: out of range for i64", key);
        return value.get<std::int64_t>();
    }
    return wrong_type(key, "an integer");
}

Result<void> check_web_address(std::string_view key, const std::string& address)
{
    auto parsed = parse_web_url(address);
    if (!parsed || (parsed.value().scheme != "http" && parsed.value().scheme != "https"))
        return Error::format("invalid value for `{}`: expected an http or https URL", key);
    return {};
}

// Parses while watching the top-level keys: a key given twice rejects the text.
Result<Json> parse_object_once_per_key(std::string_view text)
{
    // Runs before the parse, so text that is refused for its depth does not reach the parser.
    KEMRA_TRY(check_json_depth(text));
    std::set<std::string, std::less<>> seen;
    std::string duplicate;
    Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 is a key of the outermost object; repeated keys in nested objects pass. The
        // parser alone would silently keep one value, so the callback records the first repeat,
        // and it returns true to keep everything parsed.
        if (event == Json::parse_event_t::key && depth == 1 && duplicate.empty()) {
            auto key = parsed.get<std::string>();
            if (!seen.insert(key).second)
                duplicate = key;
        }
        return true;
    };
    Json value;
    try {
        value = Json::parse(text, watch);
    } catch (const Json::parse_error& error) {
        return Error { error.what() };
    }
    if (!duplicate.empty())
        return Error::format("duplicate field `{}`", duplicate);
    if (!value.is_object())
        return Error { "invalid type: expected a play payload object" };
    return value;
}

}

Result<PlayPayload> PlayPayload::read(std::string_view text)
{
    auto object = KEMRA_TRY(parse_object_once_per_key(text));
    PlayPayload payload;

    auto url = object.find("url");
    if (url == object.end() || url->is_null())
        return Error { "missing field `url`" };
    if (!url->is_string())
        return wrong_type("url", "a string");
    payload.url = url->get<std::string>();
    KEMRA_TRY(check_web_address("url", payload.url));

    if (auto ticks = object.find("position_ticks"); ticks != object.end() && !ticks->is_null()) {
        // Parsed non-negative integers are held as unsigned, so -5 gets the value error, while 1.5
        // or "5" gets the type error.
        if (!ticks->is_number_unsigned())
            return ticks->is_number_integer() ? Error { "invalid value for `position_ticks`: expected u64" }
                                              : wrong_type("position_ticks", "u64");
        payload.position_ticks = ticks->get<std::uint64_t>();
    }

    for (const auto& field : FIELDS) {
        auto found = object.find(field.key);
        // Null and absent are the same here: the member stays empty. Keys without a row are
        // ignored.
        if (found == object.end() || found->is_null())
            continue;
        const Json& value = *found;
        switch (field.kind) {
        case Kind::Text:
            if (!value.is_string())
                return wrong_type(field.key, "a string");
            payload.*std::get<TextMember>(field.member) = value.get<std::string>();
            break;
        case Kind::Integer:
            payload.*std::get<IntMember>(field.member) = KEMRA_TRY(read_integer(field.key, value));
            break;
        case Kind::Array:
            if (!value.is_array())
                return wrong_type(field.key, "a sequence");
            payload.*std::get<JsonMember>(field.member) = value;
            break;
        case Kind::Any:
            payload.*std::get<JsonMember>(field.member) = value;
            break;
        }
    }
    if (payload.subtitle_url)
        KEMRA_TRY(check_web_address("subtitle_url", *payload.subtitle_url));
    return payload;
}

// position_ticks and diags are left out of the event: the first has no row, the second an empty
// event key.
Json PlayPayload::to_play_event() const
{
    Json event = Json::object();
    event["url"] = url;
    for (const auto& field : FIELDS) {
        if (field.event_key.empty())
            continue;
        // The visitor is instantiated for each of the three member pointer types, and json_or_null
        // writes an empty optional as null.
        std::visit([&](auto member) { event[std::string(field.event_key)] = json_or_null(this->*member); }, field.member);
    }
    // Replaces the null the loop wrote, so title is a string in every event.
    if (!title)
        event["title"] = "";
    return event;
}

}
