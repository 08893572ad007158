#pragma once

#include "tvmaze/records.h"

#include <optional>
#include <string_view>
#include <vector>

// Strict readers of TVmaze answers. The body must be exactly one JSON value of
// the record's shape: a repeated key, a missing or null required field, a
// number with a fraction where an integer belongs, an integer beyond 64 bits
// or a value of another type fails the whole answer. Keys a record does not
// name are stepped over. None says the answer could not be read; why is not
// reported, callers answer one fixed text.
namespace kemra::tvmaze {

std::optional<std::vector<TvMazeShowResult>> read_show_results(std::string_view body);
std::optional<TvMazeShowDetails> read_show_details(std::string_view body);
std::optional<std::vector<TvMazeEpisode>> read_episodes(std::string_view body);

}
