#pragma once

#include "core/json.h"
#include "tvmaze/records.h"

#include <vector>

// The page's form of the TVmaze records: every field present, an absent value
// as null, a float that is not finite as null.
namespace kemra::tvmaze {

Json to_json(const TvMazeShowResult& result);
Json to_json(const std::vector<TvMazeShowResult>& results);
Json to_json(const TvMazeShowDetails& details);
Json to_json(const TvMazeEpisode& episode);
Json to_json(const ShowDetailsWithEpisodes& answer);

}
