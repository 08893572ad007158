/*
 * Turns decoded receiver and media records into JSON values that can be compared whole. Overloads
 * of one function build on each other: a message picks the branch for its variant alternative,
 * which renders its status, and that in turn renders the media, metadata and images inside. Absent
 * optionals remain as null keys, so a missing value is visible in a comparison. Nothing is kept
 * between calls, and the key names are part of what the expected values must match.
 */
#pragma once

// Decoded records as JSON, so tests and the fixture table can state whole
// values: an absent optional is null; floats are shown as the doubles they widen to.
#include "dravik/device_client.h"

#include <nlohmann/json.hpp>

namespace dravik::testing {

using nlohmann::json;

template <typename T>
json opt(const std::optional<T>& value)
{
    // Both arms are made json explicitly, as the conditional operator needs one common type.
    return value ? json(*value) : json(nullptr);
}

inline json render(const Volume& v)
{
    return { { "level", v.level ? json(static_cast<double>(*v.level)) : json(nullptr) }, { "muted", opt(v.muted) } };
}

inline json render(const Application& a)
{
    // Starts as an explicit array because a default json is null: an application without
    // namespaces must show [] and not null. Just the name of each namespace is kept.
    json names = json::array();
    for (const auto& n : a.namespaces)
        names.push_back(n.name);
    return { { "appId", a.app_id }, { "sessionId", a.session_id }, { "transportId", a.transport_id },
        { "namespaces", names }, { "displayName", a.display_name }, { "statusText", a.status_text } };
}

// A template, so it accepts any status type with these members. It leaves out the request id,
// which the message overload below adds for itself.
template <typename S>
json render_receiver_status(const S& s)
{
    json apps = json::array();
    for (const auto& a : s.applications)
        apps.push_back(render(a));
    return { { "applications", apps }, { "isActiveInput", s.is_active_input }, { "isStandBy", s.is_stand_by },
        { "volume", render(s.volume) } };
}

inline json render(const Image& i)
{
    // The pair becomes a two-element array, first then second, so dimensions of 480 and 360 show
    // as [480,360].
    return { { "url", i.url },
        { "dimensions", i.dimensions ? json::array({ i.dimensions->first, i.dimensions->second }) : json(nullptr) } };
}

inline json render_images(const std::vector<Image>& images)
{
    // No images give [], which keeps an empty list distinct from an absent optional.
    json out = json::array();
    for (const auto& i : images)
        out.push_back(render(i));
    return out;
}

inline json render(const MediaMetadata& metadata)
{
    // The lambda states its return type because a braced list cannot be deduced as json. Each kind
    // has its own members, so the branches are chosen at compile time and the unused ones are
    // discarded; a plain if would not compile.
    return std::visit(
        [](const auto& k) -> json {
            using K = std::decay_t<decltype(k)>;
            // The comparison needs the decayed type, since decltype(k) is a const reference and
            // would match none of the alternatives. The last branch takes whatever is left, so a
            // new kind of metadata needs its own branch before it.
            if constexpr (std::is_same_v<K, GenericMetadata>)
                return { { "kind", "generic" }, { "title", opt(k.title) }, { "subtitle", opt(k.subtitle) },
                    { "images", render_images(k.images) }, { "releaseDate", opt(k.release_date) } };
            else if constexpr (std::is_same_v<K, MovieMetadata>)
                return { { "kind", "movie" }, { "title", opt(k.title) }, { "subtitle", opt(k.subtitle) },
                    { "studio", opt(k.studio) }, { "images", render_images(k.images) },
                    { "releaseDate", opt(k.release_date) } };
            else if constexpr (std::is_same_v<K, TvShowMetadata>)
                return { { "kind", "tv show" }, { "seriesTitle", opt(k.series_title) }, { "subtitle", opt(k.subtitle) },
                    { "season", opt(k.season) }, { "episode", opt(k.episode) }, { "images", render_images(k.images) },
                    { "originalAirDate", opt(k.original_air_date) } };
            else if constexpr (std::is_same_v<K, MusicTrackMetadata>)
                return { { "kind", "music track" }, { "albumName", opt(k.album_name) }, { "title", opt(k.title) },
                    { "albumArtist", opt(k.album_artist) }, { "artist", opt(k.artist) }, { "composer", opt(k.composer) },
                    { "trackNumber", opt(k.track_number) }, { "discNumber", opt(k.disc_number) },
                    { "images", render_images(k.images) }, { "releaseDate", opt(k.release_date) } };
            else
                return { { "kind", "photo" }, { "title", opt(k.title) }, { "artist", opt(k.artist) },
                    { "location", opt(k.location) },
                    { "coordinates",
                        k.coordinates ? json::array({ k.coordinates->first, k.coordinates->second }) : json(nullptr) },
                    { "dimensions",
                        k.dimensions ? json::array({ k.dimensions->first, k.dimensions->second }) : json(nullptr) },
                    { "creationDateTime", opt(k.creation_date_time) } };
        },
        metadata);
}

inline json render(const Media& m)
{
    // Metadata goes through the variant overload above and is null when absent; the duration is
    // widened like the volume level.
    return { { "contentId", m.content_id }, { "streamType", std::string(media_stream_type_text(m.stream_type)) },
        { "contentType", m.content_type }, { "metadata", m.metadata ? render(*m.metadata) : json(nullptr) },
        { "duration", m.duration ? json(static_cast<double>(*m.duration)) : json(nullptr) } };
}

inline json render(const media::Status& s)
{
    // Indexed by the number of the enumerator, so the order here must follow the enum: a reason
    // with the value 2 prints "FINISHED". A new reason needs its name at the matching place.
    static const char* idle[] = { "CANCELLED", "INTERRUPTED", "FINISHED", "ERROR" };
    // Stays null unless the status has an extended part. The player state inside is a constant and
    // is not read from the record, so comparing it proves nothing about the decoder.
    json extended = nullptr;
    if (s.extended_status)
        extended = { { "playerState", "LOADING" }, { "mediaSessionId", opt(s.extended_status->media_session_id) },
            { "media", s.extended_status->media ? render(*s.extended_status->media) : json(nullptr) } };
    // The playback rate is always present and so is widened without a null case, unlike the
    // current time. An absent idle reason must be tested before the table is indexed.
    return { { "mediaSessionId", s.media_session_id }, { "media", s.media ? render(*s.media) : json(nullptr) },
        { "playbackRate", static_cast<double>(s.playback_rate) },
        { "playerState", std::string(player_state_text(s.player_state)) }, { "currentItemId", opt(s.current_item_id) },
        { "loadingItemId", opt(s.loading_item_id) }, { "preloadedItemId", opt(s.preloaded_item_id) },
        { "idleReason", s.idle_reason ? json(idle[static_cast<int>(*s.idle_reason)]) : json(nullptr) },
        { "extendedStatus", extended },
        { "currentTime", s.current_time ? json(static_cast<double>(*s.current_time)) : json(nullptr) },
        { "supportedMediaCommands", s.supported_media_commands } };
}

inline json render(const OtherMessage& o)
{
    // The outer key names the alternative, so an unrecognised message cannot be mistaken for a
    // known one with the same content.
    return { { "Other", { { "type", o.type }, { "value", o.value } } } };
}

inline json render(const ReceiverMessage& message)
{
    // Each alternative becomes an object with a single key, its name. This keeps LaunchError and
    // InvalidRequest apart although their fields are the same.
    return std::visit(
        [](const auto& m) -> json {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ReceiverStatus>) {
                json status = render_receiver_status(m);
                // Added afterwards because the shared status helper does not write it; the id ends
                // up beside the volume and the applications, inside "Status".
                status["requestId"] = m.request_id;
                return { { "Status", status } };
            } else if constexpr (std::is_same_v<M, receiver_message::LaunchError>)
                return { { "LaunchError", { { "requestId", m.request_id }, { "reason", opt(m.reason) } } } };
            else if constexpr (std::is_same_v<M, receiver_message::InvalidRequest>)
                return { { "InvalidRequest", { { "requestId", m.request_id }, { "reason", opt(m.reason) } } } };
            else
                return render(m);
        },
        message);
}

inline json render(const MediaMessage& message)
{
    // Works like the receiver overload. Alternatives that show just a request id map their name
    // straight to the number, for example {"LoadFailed":7}. The double braces matter: with one
    // pair, nlohmann would build the array ["LoadFailed",7].
    return std::visit(
        [](const auto& m) -> json {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, media_message::MediaStatus>) {
                // A media status may hold several entries or none; with none it shows [], and the
                // order of the entries is kept.
                json entries = json::array();
                for (const auto& e : m.entries)
                    entries.push_back(render(e));
                return { { "MediaStatus", { { "requestId", m.request_id }, { "entries", entries } } } };
            } else if constexpr (std::is_same_v<M, media_message::LoadCancelled>)
                return { { "LoadCancelled", m.request_id } };
            else if constexpr (std::is_same_v<M, media_message::LoadFailed>)
                return { { "LoadFailed", m.request_id } };
            else if constexpr (std::is_same_v<M, media_message::InvalidPlayerState>)
                return { { "InvalidPlayerState", m.request_id } };
            else if constexpr (std::is_same_v<M, media_message::InvalidRequest>)
                return { { "InvalidRequest", { { "requestId", m.request_id }, { "reason", opt(m.reason) } } } };
            else if constexpr (std::is_same_v<M, media_message::Error>)
                return { { "Error", { { "code", static_cast<int>(m.code) }, { "type", m.type } } } };
            else
                return render(m);
        },
        message);
}

}
