/*
 * Plain value types that hold a TVmaze answer between the JSON readers and the code that stores or
 * returns it. A search hit carries the small TvMazeShow, while a lookup by id fills the much wider
 * TvMazeShowDetails with its nested records. Fields a reader insists on are plain members, and the
 * rest are std::optional. Episodes leave this form through to_episode_row, which makes the row the
 * store takes.
 */
#pragma once

#include "dvr/tv_shows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What TVmaze answers, as the TV-show commands hold it. Every optional field is
// absent when the service left the key out or sent null.
namespace kemra::tvmaze {

struct TvMazeImage {
    std::optional<std::string> medium;
    std::optional<std::string> original;

    bool operator==(const TvMazeImage&) const = default;
};

// The network of a search hit: only its name, which it must have.
struct TvMazeNetwork {
    std::string name;

    bool operator==(const TvMazeNetwork&) const = default;
};

// The readers demand id and name, so 0 and the empty text are only starting values, not marks for
// something missing.
struct TvMazeShow {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> status;
    std::optional<TvMazeNetwork> network;
    std::optional<TvMazeImage> image;
    std::optional<std::string> summary;

    bool operator==(const TvMazeShow&) const = default;
};

struct TvMazeShowResult {
    double score = 0;
    TvMazeShow show;

    bool operator==(const TvMazeShowResult&) const = default;
};

struct TvMazeSchedule {
    std::optional<std::string> time;
    // An absent list and an empty one are different: the first was missing or null, the second was
    // sent without entries.
    std::optional<std::vector<std::string>> days;

    bool operator==(const TvMazeSchedule&) const = default;
};

struct TvMazeRating {
    std::optional<double> average;

    bool operator==(const TvMazeRating&) const = default;
};

struct TvMazeCountry {
    std::optional<std::string> name;
    std::optional<std::string> code;
    std::optional<std::string> timezone;

    bool operator==(const TvMazeCountry&) const = default;
};

// The network of a show's details; a web channel has the same four fields.
struct TvMazeNetworkDetails {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<TvMazeCountry> country;
    std::optional<std::string> official_site;

    bool operator==(const TvMazeNetworkDetails&) const = default;
};
using TvMazeWebChannel = TvMazeNetworkDetails;

struct TvMazeExternals {
    std::optional<std::int64_t> tvrage;
    std::optional<std::int64_t> thetvdb;
    // Text, unlike the two integer ids above it; a number sent here fails the reading.
    std::optional<std::string> imdb;

    bool operator==(const TvMazeExternals&) const = default;
};

struct TvMazeLink {
    std::optional<std::string> href;

    bool operator==(const TvMazeLink&) const = default;
};

// Absence has two levels: the link itself may be missing, or it may be there without its href.
struct TvMazeLinks {
    std::optional<TvMazeLink> self;
    std::optional<TvMazeLink> previousepisode;
    std::optional<TvMazeLink> nextepisode;

    bool operator==(const TvMazeLinks&) const = default;
};

struct TvMazeShowDetails {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> url;
    std::optional<std::string> type;
    std::optional<std::string> language;
    std::optional<std::vector<std::string>> genres;
    std::optional<std::string> status;
    std::optional<std::int64_t> runtime;
    std::optional<std::int64_t> average_runtime;
    std::optional<std::string> premiered;
    std::optional<std::string> ended;
    std::optional<std::string> official_site;
    std::optional<TvMazeSchedule> schedule;
    std::optional<TvMazeRating> rating;
    std::optional<std::int64_t> weight;
    // Independent of web_channel below: either, both or neither may be present, so code wanting a
    // channel name has to check both.
    std::optional<TvMazeNetworkDetails> network;
    std::optional<TvMazeWebChannel> web_channel;
    std::optional<std::string> dvd_country;
    std::optional<TvMazeExternals> externals;
    std::optional<TvMazeImage> image;
    std::optional<std::string> summary;
    std::optional<std::int64_t> updated;
    std::optional<TvMazeLinks> links; // "_links"

    bool operator==(const TvMazeShowDetails&) const = default;
};

struct TvMazeEpisode {
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> number;
    std::optional<std::string> airdate;
    std::optional<std::string> airtime;
    std::optional<std::int64_t> runtime;
    std::optional<std::string> summary;
    std::optional<std::string> airstamp;

    bool operator==(const TvMazeEpisode&) const = default;
};

// Joins a show's details with its episode list. It has no equality operator, unlike the records it
// is made of.
struct ShowDetailsWithEpisodes {
    TvMazeShowDetails details;
    std::vector<TvMazeEpisode> episodes;
};

// An episode as the store and the watchlist keep it.
using EpisodeRow = dvr::EpisodeRow;

// Taken by value so that the texts can be moved out; a caller that still needs its episode passes
// a copy. The values are matched by position to EpisodeRow, whose order differs from
// TvMazeEpisode: airstamp comes before season, and runtime is last. Season, number and runtime
// share one type, so swapping them would still compile. The summary is dropped.
inline EpisodeRow to_episode_row(TvMazeEpisode episode)
{
    return EpisodeRow { episode.id, std::move(episode.name), std::move(episode.airdate), std::move(episode.airtime),
        std::move(episode.airstamp), episode.season, episode.number, episode.runtime };
}

}
