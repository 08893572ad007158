/*
 * Translates media descriptions between the typed forms callers use and the flat JSON forms on the
 * wire. On the way out, a typed value is converted to its JSON form and then written key by key.
 * On the way in, a record layout names the keys and the members they fill, and the filled JSON
 * form is then converted to the typed one. Writers and layouts must agree on key names, and the
 * two metadata conversions must agree on the kind numbers 0 to 4. Of the conversions, only the
 * received ones can fail.
 */
#include "dravik/channels/media_records.h"

namespace dravik {

using namespace json;

namespace {

// Both halves or nothing: a width of 640 without a height gives no pair, so the lone 640 is
// dropped.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pair_of(
    const std::optional<std::uint32_t>& first, const std::optional<std::uint32_t>& second)
{
    if (first && second)
        return std::pair { *first, *second };
    return std::nullopt;
}

std::vector<Image> received_images(const std::vector<json_form::Image>& images)
{
    std::vector<Image> out;
    out.reserve(images.size());
    for (const auto& image : images)
        out.push_back({ image.url, pair_of(image.width, image.height) });
    return out;
}

}

std::string_view media_stream_type_text(MediaStreamType type)
{
    switch (type) {
    case MediaStreamType::BUFFERED: return "BUFFERED";
    case MediaStreamType::LIVE: return "LIVE";
    // NONE leaves the switch and shares the return below, which also covers a value outside the
    // enum. With no default label, a compiler can warn when a new enumerator is missing here.
    case MediaStreamType::NONE: break;
    }
    return "NONE";
}

// Only these two spellings of each word match, so "Live" gives NONE. Sending uses the upper-case
// form, so a received "live" goes back out as "LIVE".
MediaStreamType media_stream_type_from_text(std::string_view text)
{
    if (text == "BUFFERED" || text == "buffered")
        return MediaStreamType::BUFFERED;
    if (text == "LIVE" || text == "live")
        return MediaStreamType::LIVE;
    return MediaStreamType::NONE;
}

std::vector<json_form::Image> convert_sent_image(const std::vector<Image>& images)
{
    std::vector<json_form::Image> out;
    out.reserve(images.size());
    for (const auto& image : images) {
        json_form::Image sent { image.url, std::nullopt, std::nullopt };
        if (image.dimensions) {
            sent.width = image.dimensions->first;
            sent.height = image.dimensions->second;
        }
        out.push_back(std::move(sent));
    }
    return out;
}

// Flattens the typed kind into the one wire record. Each branch sets the kind number and copies
// just the fields that kind has; the rest stay absent and are not written. The numbers follow the
// order of the variant's alternatives and must match the switch in convert_received_metadata.
Metadata convert_sent_metadata(const MediaMetadata& metadata)
{
    Metadata out;
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // The choice must be made with if constexpr: the kinds have different members, and a
            // plain if would have to compile every branch for every kind.
            if constexpr (std::is_same_v<Kind, GenericMetadata>) {
                out.metadata_type = 0;
                out.title = kind.title;
                out.subtitle = kind.subtitle;
                out.images = convert_sent_image(kind.images);
                out.release_date = kind.release_date;
            } else if constexpr (std::is_same_v<Kind, MovieMetadata>) {
                out.metadata_type = 1;
                out.title = kind.title;
                out.subtitle = kind.subtitle;
                out.studio = kind.studio;
                out.images = convert_sent_image(kind.images);
                out.release_date = kind.release_date;
            } else if constexpr (std::is_same_v<Kind, TvShowMetadata>) {
                out.metadata_type = 2;
                // A show's name goes into series_title; the record's title stays unset for this
                // kind.
                out.series_title = kind.series_title;
                out.subtitle = kind.subtitle;
                out.season = kind.season;
                out.episode = kind.episode;
                out.images = convert_sent_image(kind.images);
                out.original_air_date = kind.original_air_date;
            } else if constexpr (std::is_same_v<Kind, MusicTrackMetadata>) {
                out.metadata_type = 3;
                out.album_name = kind.album_name;
                out.title = kind.title;
                out.album_artist = kind.album_artist;
                out.artist = kind.artist;
                out.composer = kind.composer;
                out.track_number = kind.track_number;
                out.disc_number = kind.disc_number;
                out.images = convert_sent_image(kind.images);
                out.release_date = kind.release_date;
            } else {
                // Only PhotoMetadata is left here. It has no image list, so the record's images
                // stay empty.
                out.metadata_type = 4;
                out.title = kind.title;
                out.artist = kind.artist;
                out.location = kind.location;
                out.creation_date_time = kind.creation_date_time;
                if (kind.coordinates) {
                    out.latitude = kind.coordinates->first;
                    out.longitude = kind.coordinates->second;
                }
                // These are the photo's own width and height, not those of an entry in images.
                if (kind.dimensions) {
                    out.width = kind.dimensions->first;
                    out.height = kind.dimensions->second;
                }
            }
        },
        metadata);
    return out;
}

json_form::Media convert_sent_media(const Media& media)
{
    json_form::Media out { media.content_id, std::string(media_stream_type_text(media.stream_type)), media.content_type,
        std::nullopt, media.duration };
    if (media.metadata)
        out.metadata = convert_sent_metadata(*media.metadata);
    return out;
}

void write_image(JsonWriter& writer, const json_form::Image& image)
{
    writer.begin_object().key("url").text(image.url);
    if (image.width)
        writer.key("width").u32(*image.width);
    if (image.height)
        writer.key("height").u32(*image.height);
    writer.end_object();
}

// One writer serves all kinds, because convert_sent_metadata has left the foreign fields absent.
// The three helpers write a key only together with its value, so an absent field leaves no trace
// in the object.
void write_metadata(JsonWriter& writer, const Metadata& m)
{
    auto text = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value)
            writer.key(key).text(*value);
    };
    auto number = [&](std::string_view key, const std::optional<std::uint32_t>& value) {
        if (value)
            writer.key(key).u32(*value);
    };
    auto real = [&](std::string_view key, const std::optional<double>& value) {
        if (value)
            writer.key(key).f64(*value);
    };
    writer.begin_object().key("metadataType").u32(m.metadata_type);
    text("title", m.title);
    text("seriesTitle", m.series_title);
    text("albumName", m.album_name);
    text("subtitle", m.subtitle);
    text("albumArtist", m.album_artist);
    text("artist", m.artist);
    text("composer", m.composer);
    // The array is written even when empty, as for a photo, because metadata_layout reads "images"
    // as required.
    writer.key("images").begin_array();
    for (const auto& image : m.images)
        write_image(writer, image);
    writer.end_array();
    text("releaseDate", m.release_date);
    text("originalAirDate", m.original_air_date);
    text("creationDateTime", m.creation_date_time);
    text("studio", m.studio);
    text("location", m.location);
    real("latitude", m.latitude);
    real("longitude", m.longitude);
    number("season", m.season);
    number("episode", m.episode);
    number("trackNumber", m.track_number);
    number("discNumber", m.disc_number);
    number("width", m.width);
    number("height", m.height);
    writer.end_object();
}

void write_media(JsonWriter& writer, const json_form::Media& media)
{
    writer.begin_object()
        .key("contentId")
        .text(media.content_id)
        .key("streamType")
        .text(media.stream_type)
        .key("contentType")
        .text(media.content_type);
    if (media.metadata) {
        writer.key("metadata");
        write_metadata(writer, *media.metadata);
    }
    // An absent duration leaves out the key, in line with the optional entry in media_layout.
    if (media.duration)
        writer.key("duration").f32(*media.duration);
    writer.end_object();
}

const RecordLayout<json_form::Image>& image_layout()
{
    using I = json_form::Image;
    // Built once, on the first call, and shared from then on; the language makes this
    // initialization thread-safe. The number given to struct_count matches the number of fields
    // listed, here 3, so a new field changes both.
    static const RecordLayout<I> layout { struct_name("Image"), struct_count("Image", 3),
        {
            required<I, std::string>("url", &I::url, read_text),
            optional<I, std::uint32_t>("width", &I::width, read_u32),
            optional<I, std::uint32_t>("height", &I::height, read_u32),
        } };
    return layout;
}

const RecordLayout<Metadata>& metadata_layout()
{
    using M = Metadata;
    using Text = std::string;
    // The entries keep the order in which write_metadata writes the keys. The first call also asks
    // for image_layout, which builds itself on demand, so the two need no set order of
    // initialization.
    static const RecordLayout<M> layout { struct_name("Metadata"), struct_count("Metadata", 22),
        {
            required<M, std::uint32_t>("metadataType", &M::metadata_type, read_u32),
            optional<M, Text>("title", &M::title, read_text),
            optional<M, Text>("seriesTitle", &M::series_title, read_text),
            optional<M, Text>("albumName", &M::album_name, read_text),
            optional<M, Text>("subtitle", &M::subtitle, read_text),
            optional<M, Text>("albumArtist", &M::album_artist, read_text),
            optional<M, Text>("artist", &M::artist, read_text),
            optional<M, Text>("composer", &M::composer, read_text),
            required<M, std::vector<json_form::Image>>("images", &M::images, list_of(record_reader(image_layout()))),
            optional<M, Text>("releaseDate", &M::release_date, read_text),
            optional<M, Text>("originalAirDate", &M::original_air_date, read_text),
            optional<M, Text>("creationDateTime", &M::creation_date_time, read_text),
            optional<M, Text>("studio", &M::studio, read_text),
            optional<M, Text>("location", &M::location, read_text),
            optional<M, double>("latitude", &M::latitude, read_f64),
            optional<M, double>("longitude", &M::longitude, read_f64),
            optional<M, std::uint32_t>("season", &M::season, read_u32),
            optional<M, std::uint32_t>("episode", &M::episode, read_u32),
            optional<M, std::uint32_t>("trackNumber", &M::track_number, read_u32),
            optional<M, std::uint32_t>("discNumber", &M::disc_number, read_u32),
            optional<M, std::uint32_t>("width", &M::width, read_u32),
            optional<M, std::uint32_t>("height", &M::height, read_u32),
        } };
    return layout;
}

const RecordLayout<json_form::Media>& media_layout()
{
    using D = json_form::Media;
    // The metadata entry is nested: its reader comes from metadata_layout, so metadata that is
    // present must satisfy that layout too, with its required "metadataType" and "images".
    static const RecordLayout<D> layout { struct_name("Media"), struct_count("Media", 5),
        {
            required<D, std::string>("contentId", &D::content_id, read_text),
            defaulted<D, std::string>("streamType", &D::stream_type, read_text),
            required<D, std::string>("contentType", &D::content_type, read_text),
            optional<D, Metadata>("metadata", &D::metadata, record_reader(metadata_layout())),
            optional<D, float>("duration", &D::duration, read_f32),
        } };
    return layout;
}

Result<MediaMetadata> convert_received_metadata(const Metadata& m)
{
    // The reverse of convert_sent_metadata. Each case picks the fields of its kind and ignores the
    // others, so a movie record that also holds a season loses the season.
    switch (m.metadata_type) {
    case 0: return MediaMetadata { GenericMetadata { m.title, m.subtitle, received_images(m.images), m.release_date } };
    case 1:
        return MediaMetadata { MovieMetadata { m.title, m.subtitle, m.studio, received_images(m.images), m.release_date } };
    case 2:
        return MediaMetadata { TvShowMetadata {
            m.series_title, m.subtitle, m.season, m.episode, received_images(m.images), m.original_air_date } };
    case 3:
        return MediaMetadata { MusicTrackMetadata { m.album_name, m.title, m.album_artist, m.artist, m.composer,
            m.track_number, m.disc_number, received_images(m.images), m.release_date } };
    case 4: {
        std::optional<std::pair<double, double>> coordinates;
        if (m.latitude && m.longitude)
            coordinates = std::pair { *m.latitude, *m.longitude };
        // The record's images are not carried over, since PhotoMetadata has no place for them.
        return MediaMetadata { PhotoMetadata {
            m.title, m.artist, m.location, coordinates, pair_of(m.width, m.height), m.creation_date_time } };
    }
    // The record itself accepts any number; this is where 5 or more is refused, with a text such
    // as "Bad metadataType 7".
    default: return CastError::parsing("Bad metadataType " + std::to_string(m.metadata_type));
    }
}

Result<Media> convert_received_media(const json_form::Media& media)
{
    Media out { media.content_id, media_stream_type_from_text(media.stream_type), media.content_type, std::nullopt,
        media.duration };
    // A bad metadata kind fails the whole media, while absent metadata is accepted and stays
    // absent.
    if (media.metadata)
        out.metadata = DRAVIK_TRY(convert_received_metadata(*media.metadata));
    return out;
}

}
