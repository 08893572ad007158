#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "tvmaze/client.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kemra::tvmaze {

struct NewTrackedShow {
    std::int64_t tvmaze_id = 0;
    std::string show_name;
    std::optional<std::string> show_image;
    std::optional<std::string> channel_name;
    std::optional<std::string> channel_id;
    std::optional<std::string> status;
};

// Tracks the show (a show already tracked keeps its row) and stores its
// episodes. When TVmaze cannot be reached the show stays tracked without them
// and the call fails with the fetch's error.
Result<void> add_tv_favorite(const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, const NewTrackedShow& show);

// Ties the show to a library channel (its alias, else its name, as the shown
// name) or, with none, unties it; an unknown channel id is stored without a name.
Result<void> set_show_channel(const dvr::DvrDatabase& database, std::int64_t tvmaze_id, const std::optional<std::string>& channel_id);

// Show names and search texts come from outside; log lines get them without
// control characters.
std::string loggable(std::string_view text);

}
