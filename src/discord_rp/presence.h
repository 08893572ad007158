#pragma once

#include "core/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kemra::discord_rp {

// The longest texts Discord takes, in characters (code points): a longer
// one makes Discord refuse the whole activity.
inline constexpr std::size_t MAX_ACTIVITY_TEXT = 128;
inline constexpr std::size_t MAX_BUTTON_LABEL = 32;
// Image and button addresses longer than these are not sent.
inline constexpr std::size_t MAX_IMAGE_URL_BYTES = 256;
inline constexpr std::size_t MAX_BUTTON_URL_BYTES = 512;

// The record the page sends with discord_set_presence (argument `p`): every
// key optional, unknown keys ignored; an array of the thirteen values in
// field order is read as well.
struct PresenceInput {
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<std::string> poster_url;
    std::optional<std::string> large_text;
    std::optional<std::string> small_image_url;
    std::optional<std::string> small_text;
    std::optional<std::int64_t> start_ts;
    std::optional<std::int64_t> end_ts;
    bool paused { false };
    std::optional<std::string> party_id;
    std::optional<std::pair<std::int32_t, std::int32_t>> party_size;
    std::optional<std::string> button_label;
    std::optional<std::string> button_url;
};

// Throws on a value of the wrong type, which the bridge answers as an
// invalid argument.
void from_json(const Json& value, PresenceInput& input);

// What DiscordState keeps: the normalised record, every field already fit
// to send.
struct StoredPresence {
    bool has_presence { false };
    bool paused { false };
    std::optional<std::int64_t> start_ts;
    std::optional<std::int64_t> end_ts;
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<std::string> large_image_url;
    std::optional<std::string> large_text;
    std::optional<std::string> small_image_url;
    std::optional<std::string> small_text;
    std::optional<std::string> party_id;
    std::optional<std::string> button_label;
    std::optional<std::string> button_url;
    std::optional<std::pair<std::int32_t, std::int32_t>> party_size;

    bool operator==(const StoredPresence&) const = default;
};

// Trimmed of Unicode white space at both ends and cut to `max_chars` code
// points; empty or absent gives absent.
std::optional<std::string> clean_presence_text(const std::optional<std::string>& text, std::size_t max_chars = MAX_ACTIVITY_TEXT);

// An image address Discord can fetch, or absent: trimmed; a "/" path becomes
// the poster of that path on the image host (`images_base`, no slash at the
// end); "http://" is upgraded; it must be https; a long address loses its
// query, and one that is still too long is dropped.
std::optional<std::string> valid_presence_url(const std::optional<std::string>& value, std::string_view images_base);

// The link button's address when it is https and not too long; taken as is.
std::optional<std::string> valid_button_url(const std::optional<std::string>& value);

StoredPresence normalise_presence(const PresenceInput& input, std::string_view images_base);

// The activity object of SET_ACTIVITY for a stored record (has_presence).
Json activity_json(const StoredPresence& presence);

}
