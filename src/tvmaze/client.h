#pragma once

#include "core/endpoints.h"
#include "core/json.h"
#include "core/result.h"
#include "tvmaze/records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::tvmaze {

// The most one answer may bring: a search or a show's or an episode's details
// are kilobytes, the episode list of a long-running show some megabytes.
inline constexpr std::size_t ANSWER_MAX_BODY_BYTES = std::size_t(8) << 20;
inline constexpr std::size_t EPISODES_MAX_BODY_BYTES = std::size_t(64) << 20;

namespace texts {
inline constexpr const char* SEND_FAILED = "error sending request for url ({})";
inline constexpr const char* REDIRECT_FAILED = "error following redirect for url ({})";
inline constexpr const char* BODY_FAILED = "request or response body error";
inline constexpr const char* DECODE_FAILED = "error decoding response body";
inline constexpr const char* STATUS_FAILED = "HTTP status {} for url ({})";
}

// Where TVmaze is and how long a request may take: a hung service must not
// stall a refresh for good.
struct TvmazeEndpoint {
    std::string base_url;
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(10) };
    std::chrono::milliseconds total_timeout { std::chrono::seconds(30) };
    // Ends a request at once, for a refresh stopped at exit.
    std::stop_token stop;
};

// TVmaze at the address the table gives, with the usual time-outs.
TvmazeEndpoint tvmaze_endpoint(const Endpoints& endpoints);

// The shows TVmaze finds for `query`, in its order.
Result<std::vector<TvMazeShowResult>> search_tvmaze(const TvmazeEndpoint& endpoint, std::string_view query);
// A show's details and then its episodes, through one connection.
Result<ShowDetailsWithEpisodes> get_show_details_with_episodes(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id);
// The episode as TVmaze sent it; a status other than 2xx fails.
Result<Json> get_episode_details(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_episode_id);
// A show's whole episode list for storage: empty when it has none, a failure
// when any episode cannot be read.
Result<std::vector<EpisodeRow>> fetch_show_episodes(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id);

}
