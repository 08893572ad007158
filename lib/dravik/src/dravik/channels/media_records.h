/*
 * Holds two sets of media types and the functions between them. The typed set gives each metadata
 * kind its own struct, so a caller sees only the fields that kind has; the JSON set mirrors the
 * wire, with one flat Metadata record for all kinds and the stream type as text. Outgoing data
 * goes from typed form to JSON form to writer; incoming data goes through a layout into the JSON
 * form and then the typed form. Image and Media exist in both sets under the same names, so the
 * json_form qualifier decides which is meant.
 */
#pragma once

#include "dravik/json/json_writer.h"
#include "dravik/json/record_reader.h"
#include "dravik/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dravik {

enum class MediaStreamType { NONE, BUFFERED, LIVE };

std::string_view media_stream_type_text(MediaStreamType type);
// "BUFFERED"/"buffered" and "LIVE"/"live"; every other text is NONE.
MediaStreamType media_stream_type_from_text(std::string_view text);

// Typed forms, as callers build and receive them.
struct Image {
    std::string url;
    // A pair, so that one side cannot be given without the other; the JSON form keeps the sides
    // apart.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions; // width, height
};

struct GenericMetadata {
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::vector<Image> images;
    std::optional<std::string> release_date;
};

struct MovieMetadata {
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> studio;
    std::vector<Image> images;
    std::optional<std::string> release_date;
};

struct TvShowMetadata {
    std::optional<std::string> series_title;
    std::optional<std::string> subtitle;
    std::optional<std::uint32_t> season;
    std::optional<std::uint32_t> episode;
    std::vector<Image> images;
    std::optional<std::string> original_air_date;
};

struct MusicTrackMetadata {
    std::optional<std::string> album_name;
    std::optional<std::string> title;
    std::optional<std::string> album_artist;
    std::optional<std::string> artist;
    std::optional<std::string> composer;
    std::optional<std::uint32_t> track_number;
    std::optional<std::uint32_t> disc_number;
    std::vector<Image> images;
    std::optional<std::string> release_date;
};

struct PhotoMetadata {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> location;
    std::optional<std::pair<double, double>> coordinates;                  // latitude, longitude
    std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions; // width, height
    std::optional<std::string> creation_date_time;
};

using MediaMetadata = std::variant<GenericMetadata, MovieMetadata, TvShowMetadata, MusicTrackMetadata, PhotoMetadata>;

struct Media {
    std::string content_id;
    // NONE is sent as the text "NONE", not left out.
    MediaStreamType stream_type { MediaStreamType::NONE };
    std::string content_type;
    std::optional<MediaMetadata> metadata;
    std::optional<float> duration;
};

// The JSON forms, as written and read.
namespace json_form {
struct Image {
    std::string url;
    // Each side is optional on its own, as a received image may hold just one; a lone side is
    // dropped on conversion to the typed form.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};
}

// The wire record of every metadata kind: one flat object whose
// "metadataType" names the kind.
struct Metadata {
    // 0 is generic, 1 movie, 2 TV show, 3 music track and 4 photo; the number decides which of the
    // fields below are used.
    std::uint32_t metadata_type { 0 };
    std::optional<std::string> title;
    std::optional<std::string> series_title;
    std::optional<std::string> album_name;
    std::optional<std::string> subtitle;
    std::optional<std::string> album_artist;
    std::optional<std::string> artist;
    std::optional<std::string> composer;
    // Not optional, unlike the fields around it: the array is written even when it is empty.
    std::vector<json_form::Image> images;
    std::optional<std::string> release_date;
    std::optional<std::string> original_air_date;
    std::optional<std::string> creation_date_time;
    std::optional<std::string> studio;
    std::optional<std::string> location;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::uint32_t> season;
    std::optional<std::uint32_t> episode;
    std::optional<std::uint32_t> track_number;
    std::optional<std::uint32_t> disc_number;
    // Used for photos only; the size of a picture in images sits in that entry.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
};

namespace json_form {
struct Media {
    std::string content_id;
    std::string stream_type;
    std::string content_type;
    std::optional<Metadata> metadata;
    std::optional<float> duration;
};
}

// None of the sending conversions has a failure case, so they return plain values instead of a
// Result.
json_form::Media convert_sent_media(const Media& media);
std::vector<json_form::Image> convert_sent_image(const std::vector<Image>& images);
Metadata convert_sent_metadata(const MediaMetadata& metadata);

void write_media(json::JsonWriter& writer, const json_form::Media& media);
void write_image(json::JsonWriter& writer, const json_form::Image& image);
void write_metadata(json::JsonWriter& writer, const Metadata& metadata);

// Each layout is a static built on the first call, so the references stay valid until the program
// ends.
const json::RecordLayout<json_form::Image>& image_layout();
const json::RecordLayout<Metadata>& metadata_layout();
const json::RecordLayout<json_form::Media>& media_layout();

Result<Media> convert_received_media(const json_form::Media& media);
// Fails with Parsing "Bad metadataType <n>" above 4.
Result<MediaMetadata> convert_received_metadata(const Metadata& metadata);

}
