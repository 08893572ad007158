/*
 * Turns the page's presence record into the JSON activity for Discord in three steps: from_json
 * decodes it, normalise_presence trims, cuts and checks it into a StoredPresence, and
 * activity_json builds the outgoing object. A value of the wrong type rejects the whole record,
 * while a text or address that cannot be used is merely left out. activity_json checks no length
 * or address again, so it relies on normalise_presence having run.
 */
#include "discord_rp/presence.h"

#include "core/json_decode.h"
#include "core/unicode_text.h"

#include <array>
#include <stdexcept>

namespace kemra::discord_rp {

namespace {

constexpr std::string_view HTTPS = "https://";
constexpr std::string_view HTTP = "http://";
constexpr std::string_view POSTER_PATH = "/t/p/w500";

// The record's keys in the order of its array form.
constexpr std::array<const char*, 13> KEYS {
    "details", "state", "posterUrl", "largeText", "smallImageUrl", "smallText", "startTs", "endTs", "paused",
    "partyId", "partySize", "buttonLabel", "buttonUrl",
};

// An absent key and an explicit null are the same: `out` stays as it was. The key is put in front
// of the decoder's message so that the page can tell which of the thirteen values was wrong.
template <typename T>
void read_optional(const Json* value, const char* key, std::optional<T>& out)
{
    if (!value || value->is_null())
        return;
    auto decoded = decode_json<T>(*value);
    if (!decoded)
        throw std::invalid_argument(fmt::format("{}: {}", key, decoded.error().message));
    out = decoded.release_value();
}

}

void from_json(const Json& value, PresenceInput& input)
{
    // Both input forms end up as pointers into `value`, null where a key is absent. The position
    // alone ties an entry of KEYS to its member below, so the two must change together; an array
    // must hold exactly 13 values, with null for those left out.
    std::array<const Json*, KEYS.size()> fields {};
    if (value.is_object()) {
        for (std::size_t i = 0; i < KEYS.size(); ++i) {
            auto it = value.find(KEYS[i]);
            fields[i] = it == value.end() ? nullptr : &*it;
        }
    } else if (value.is_array()) {
        if (value.size() != KEYS.size())
            throw std::invalid_argument(fmt::format("invalid length {}, expected an array of {} values", value.size(), KEYS.size()));
        for (std::size_t i = 0; i < KEYS.size(); ++i)
            fields[i] = &value[i];
    } else {
        throw std::invalid_argument(fmt::format("invalid type: {}, expected a presence record", value.type_name()));
    }
    // Filled apart from `input`, so a throw halfway leaves the caller's record untouched.
    PresenceInput read;
    read_optional(fields[0], KEYS[0], read.details);
    read_optional(fields[1], KEYS[1], read.state);
    read_optional(fields[2], KEYS[2], read.poster_url);
    read_optional(fields[3], KEYS[3], read.large_text);
    read_optional(fields[4], KEYS[4], read.small_image_url);
    read_optional(fields[5], KEYS[5], read.small_text);
    read_optional(fields[6], KEYS[6], read.start_ts);
    read_optional(fields[7], KEYS[7], read.end_ts);
    std::optional<bool> paused;
    read_optional(fields[8], KEYS[8], paused);
    read.paused = paused.value_or(false);
    read_optional(fields[9], KEYS[9], read.party_id);
    read_optional(fields[10], KEYS[10], read.party_size);
    read_optional(fields[11], KEYS[11], read.button_label);
    read_optional(fields[12], KEYS[12], read.button_url);
    input = std::move(read);
}

// Counts code points but cuts at a byte offset, so a multi-byte character is never split. With
// max_chars 3, "héllo" reaches its fourth character at offset 4 (h is 1 byte, é 2, l 1) and
// becomes "hél". A text of exactly max_chars never sets `cut` and stays whole.
std::optional<std::string> clean_presence_text(const std::optional<std::string>& text, std::size_t max_chars)
{
    if (!text)
        return std::nullopt;
    auto trimmed = trim_unicode(*text);
    if (trimmed.empty())
        return std::nullopt;
    std::size_t chars = 0;
    std::size_t cut = trimmed.size();
    std::size_t offset = 0;
    for_each_code_point(trimmed, [&](int, std::string_view sequence) {
        if (chars == max_chars && cut == trimmed.size())
            cut = offset;
        ++chars;
        offset += sequence.size();
    });
    // A cut can leave white space at the new end.
    auto kept = trim_unicode(trimmed.substr(0, cut));
    if (kept.empty())
        return std::nullopt;
    return std::string(kept);
}

std::optional<std::string> valid_presence_url(const std::optional<std::string>& value, std::string_view images_base)
{
    if (!value)
        return std::nullopt;
    std::string url(trim_unicode(*value));
    if (url.empty())
        return std::nullopt;
    // With the path /abc.jpg this gives images_base followed by /t/p/w500/abc.jpg. The result
    // still has to pass the https check below, so a base with another scheme yields no image.
    if (url.front() == '/') {
        url = std::string(images_base) + std::string(POSTER_PATH) + url;
    } else if (url.size() >= HTTP.size() && url.starts_with(HTTP)) {
        url.replace(0, HTTP.size(), HTTPS);
    }
    if (url.size() < HTTPS.size() || !url.starts_with(HTTPS))
        return std::nullopt;
    // Measured after the rewriting above, since both the added host and the upgrade to https make
    // the address longer.
    if (url.size() <= MAX_IMAGE_URL_BYTES)
        return url;
    auto query = url.find('?');
    // The part before the query must fit by itself: 300 bytes with the '?' at 120 are cut to the
    // first 120, but with the '?' at 280 the address is dropped.
    if (query == std::string::npos || query > MAX_IMAGE_URL_BYTES)
        return std::nullopt;
    url.resize(query);
    return url;
}

// Stricter than the image check: nothing is trimmed, upgraded or shortened, so a leading space or
// an http address means no button.
std::optional<std::string> valid_button_url(const std::optional<std::string>& value)
{
    if (!value || value->size() < HTTPS.size() || value->size() > MAX_BUTTON_URL_BYTES || !value->starts_with(HTTPS))
        return std::nullopt;
    return value;
}

// The result always has has_presence set, even if each field was dropped; that flag makes the
// worker send an activity rather than clear it. images_base is used for both images.
StoredPresence normalise_presence(const PresenceInput& input, std::string_view images_base)
{
    StoredPresence stored;
    stored.has_presence = true;
    stored.paused = input.paused;
    stored.details = clean_presence_text(input.details);
    stored.state = clean_presence_text(input.state);
    stored.large_text = clean_presence_text(input.large_text);
    stored.small_text = clean_presence_text(input.small_text);
    stored.party_id = clean_presence_text(input.party_id);
    stored.button_label = clean_presence_text(input.button_label, MAX_BUTTON_LABEL);
    stored.large_image_url = valid_presence_url(input.poster_url, images_base);
    stored.small_image_url = valid_presence_url(input.small_image_url, images_base);
    // A paused presence shows no time bar.
    if (!input.paused) {
        stored.start_ts = input.start_ts;
        stored.end_ts = input.end_ts;
    }
    stored.party_size = input.party_size;
    stored.button_url = valid_button_url(input.button_url);
    return stored;
}

// Some members depend on others and are silently left out without them: an image text needs its
// image, the end time needs a start, the party id needs a size, and the button needs both label
// and address. `paused` is not read here, as normalise_presence has already withheld the times of
// a paused record.
Json activity_json(const StoredPresence& presence)
{
    // Watching, with the details line as the status text.
    Json activity { { "type", 3 }, { "status_display_type", 2 } };
    if (presence.details)
        activity["details"] = *presence.details;
    if (presence.state)
        activity["state"] = *presence.state;
    // The assets object is added only when there is an image to put in it, so a record with texts
    // but no image sends none.
    if (presence.large_image_url || presence.small_image_url) {
        Json assets = Json::object();
        if (presence.large_image_url) {
            assets["large_image"] = *presence.large_image_url;
            if (presence.large_text)
                assets["large_text"] = *presence.large_text;
        }
        if (presence.small_image_url) {
            assets["small_image"] = *presence.small_image_url;
            if (presence.small_text)
                assets["small_text"] = *presence.small_text;
        }
        activity["assets"] = std::move(assets);
    }
    // An end time alone produces no timestamps at all.
    if (presence.start_ts) {
        Json timestamps { { "start", *presence.start_ts } };
        if (presence.end_ts)
            timestamps["end"] = *presence.end_ts;
        activity["timestamps"] = std::move(timestamps);
    }
    if (presence.party_size) {
        Json party { { "size", Json::array({ presence.party_size->first, presence.party_size->second }) } };
        if (presence.party_id)
            party["id"] = *presence.party_id;
        activity["party"] = std::move(party);
    }
    if (presence.button_label && presence.button_url)
        activity["buttons"] = Json::array({ Json { { "label", *presence.button_label }, { "url", *presence.button_url } } });
    return activity;
}

}
