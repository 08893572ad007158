#pragma once

#include "core/result.h"
#include "dvr/database.h"
#include "tvmaze/client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Upcoming episodes of tracked shows, handed to the page's watchlist.
namespace kemra::tvmaze {

struct WatchlistEpisode {
    std::int64_t tvmaze_id = 0;
    std::int64_t episode_id = 0;
    std::string show_name;
    std::optional<std::string> episode_name;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
    std::optional<std::string> airdate;
    std::optional<std::string> airtime;
    std::optional<std::string> airstamp;
    std::optional<std::int64_t> runtime;
    std::optional<std::string> channel_id;
    bool reminder_enabled = true;
    std::int32_t reminder_minutes = 5;
    bool autoswitch_enabled = false;
    std::int32_t autoswitch_seconds = 30;
    // The name stored with the show's channel: a channel id is unique within
    // its source only, and the page picks the channel of this name among those
    // sharing the id.
    std::optional<std::string> channel_name;

    bool operator==(const WatchlistEpisode&) const = default;
};

struct WatchlistSyncResult {
    std::int64_t synced_count = 0;
    std::int64_t watchlist_added_count = 0;
    std::vector<WatchlistEpisode> episodes_to_add;
};

// Milliseconds since 1970 (0 before it), and the pause between two shows.
struct PassClock {
    std::function<std::int64_t()> now_ms;
    std::function<void(std::chrono::milliseconds)> sleep;
};
PassClock system_pass_clock();

inline constexpr std::chrono::milliseconds SHOW_SPACING { 500 };

// An episode is upcoming while it has not aired: with an air instant
// (`airstamp`, "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "Z" or "+HH:MM"), while that
// instant lies after `now_ms`; without one (or one that does not read), while
// the air date ("YYYY-MM-DD") at 00:00 UTC plus a day lies after it, so that
// tonight's episode still counts. The page applies the same rule.
bool is_upcoming(const std::optional<std::string>& airdate, const std::optional<std::string>& airstamp, std::int64_t now_ms);

// Refreshes every running show, one after the other, and collects the upcoming
// episodes of those with auto-add on. Only reading the show list can fail it.
Result<WatchlistSyncResult> sync_tvmaze_shows(const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, const PassClock& clock);

// The show's upcoming episodes with its reminder values, whatever its auto-add.
Result<std::vector<WatchlistEpisode>> add_show_episodes_to_watchlist(
    const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id, std::int64_t now_ms);

}
