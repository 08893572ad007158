/*
 * Builds the JSON objects sent to the page from the TVmaze records. The to_json functions lay out
 * the outer records and hand their fields to value_of, whose overloads are chosen by the field's
 * type and call each other for nested records. The template for optionals is where an absent value
 * becomes null, so the layouts need no checks of their own and their keys do not vary with the
 * data. Nothing here keeps state or reports an error.
 */
#include "tvmaze/write_records.h"

#include <cmath>

namespace kemra::tvmaze {

namespace {

Json value_of(const std::string& text) { return text; }
// The argument should be a std::int64_t exactly: a plain int converts to this overload and to the
// double one equally well, and the call would not compile.
Json value_of(std::int64_t number) { return number; }
// JSON has no spelling for NaN or infinity. A score of 0.87 stays a number, while NaN becomes
// null.
Json value_of(double number) { return std::isfinite(number) ? Json(number) : Json(nullptr); }
// An empty list stays an empty array; null comes only from an empty optional around it.
Json value_of(const std::vector<std::string>& texts) { return texts; }
// These declarations must stand above the template for optionals. Its call to value_of finds the
// overloads of this unnamed namespace only if they are declared before it, so a new record type
// that may be optional needs its line here too.
Json value_of(const TvMazeImage& image);
Json value_of(const TvMazeNetwork& network);
Json value_of(const TvMazeCountry& country);
Json value_of(const TvMazeNetworkDetails& network);
Json value_of(const TvMazeSchedule& schedule);
Json value_of(const TvMazeRating& rating);
Json value_of(const TvMazeExternals& externals);
Json value_of(const TvMazeLink& link);
Json value_of(const TvMazeLinks& links);

// An empty optional gives null; a filled one is unwrapped and passed to the overload for its
// content. An optional record that is absent thus becomes a single null, not an object full of
// nulls.
template <typename T>
Json value_of(const std::optional<T>& value)
{
    return value ? value_of(*value) : Json(nullptr);
}

Json value_of(const TvMazeImage& image)
{
    return Json { { "medium", value_of(image.medium) }, { "original", value_of(image.original) } };
}

Json value_of(const TvMazeNetwork& network)
{
    // The short form of a network carries its name alone, written directly; the detailed form
    // below has four members.
    return Json { { "name", network.name } };
}

Json value_of(const TvMazeCountry& country)
{
    return Json { { "name", value_of(country.name) }, { "code", value_of(country.code) },
        { "timezone", value_of(country.timezone) } };
}

Json value_of(const TvMazeNetworkDetails& network)
{
    return Json { { "id", value_of(network.id) }, { "name", value_of(network.name) },
        { "country", value_of(network.country) }, { "official_site", value_of(network.official_site) } };
}

Json value_of(const TvMazeSchedule& schedule)
{
    return Json { { "time", value_of(schedule.time) }, { "days", value_of(schedule.days) } };
}

Json value_of(const TvMazeRating& rating)
{
    return Json { { "average", value_of(rating.average) } };
}

Json value_of(const TvMazeExternals& externals)
{
    return Json { { "tvrage", value_of(externals.tvrage) }, { "thetvdb", value_of(externals.thetvdb) },
        { "imdb", value_of(externals.imdb) } };
}

Json value_of(const TvMazeLink& link)
{
    return Json { { "href", value_of(link.href) } };
}

Json value_of(const TvMazeLinks& links)
{
    return Json { { "self", value_of(links.self) }, { "previousepisode", value_of(links.previousepisode) },
        { "nextepisode", value_of(links.nextepisode) } };
}

}

Json to_json(const TvMazeShowResult& result)
{
    // The id and name are written as they are, while the other members go through value_of and may
    // come out as null.
    const auto& show = result.show;
    return Json {
        { "score", value_of(result.score) },
        { "show", Json {
            { "id", show.id },
            { "name", show.name },
            { "status", value_of(show.status) },
            { "network", value_of(show.network) },
            { "image", value_of(show.image) },
            { "summary", value_of(show.summary) },
        } },
    };
}

Json to_json(const std::vector<TvMazeShowResult>& results)
{
    // Starts as an array, since a default Json is null: a search without hits must give [] to the
    // page.
    Json list = Json::array();
    for (const auto& result : results)
        list.push_back(to_json(result));
    return list;
}

Json to_json(const TvMazeShowDetails& details)
{
    // The keys repeat the field names except for "_links", which is filled from `links`. Renaming
    // a field must leave its key alone, because the page reads the key.
    return Json {
        { "id", details.id },
        { "name", details.name },
        { "url", value_of(details.url) },
        { "type", value_of(details.type) },
        { "language", value_of(details.language) },
        { "genres", value_of(details.genres) },
        { "status", value_of(details.status) },
        { "runtime", value_of(details.runtime) },
        { "average_runtime", value_of(details.average_runtime) },
        { "premiered", value_of(details.premiered) },
        { "ended", value_of(details.ended) },
        { "official_site", value_of(details.official_site) },
        { "schedule", value_of(details.schedule) },
        { "rating", value_of(details.rating) },
        { "weight", value_of(details.weight) },
        { "network", value_of(details.network) },
        { "web_channel", value_of(details.web_channel) },
        { "dvd_country", value_of(details.dvd_country) },
        { "externals", value_of(details.externals) },
        { "image", value_of(details.image) },
        { "summary", value_of(details.summary) },
        { "updated", value_of(details.updated) },
        { "_links", value_of(details.links) },
    };
}

Json to_json(const TvMazeEpisode& episode)
{
    // An episode without a number keeps the key, as "number": null.
    return Json {
        { "id", episode.id },
        { "name", value_of(episode.name) },
        { "season", value_of(episode.season) },
        { "number", value_of(episode.number) },
        { "airdate", value_of(episode.airdate) },
        { "airtime", value_of(episode.airtime) },
        { "runtime", value_of(episode.runtime) },
        { "summary", value_of(episode.summary) },
        { "airstamp", value_of(episode.airstamp) },
    };
}

Json to_json(const ShowDetailsWithEpisodes& answer)
{
    // An array from the start, so a show without episodes answers with [] next to its details.
    Json episodes = Json::array();
    for (const auto& episode : answer.episodes)
        episodes.push_back(to_json(episode));
    return Json { { "details", to_json(answer.details) }, { "episodes", std::move(episodes) } };
}

}
