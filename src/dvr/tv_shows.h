#pragma once

#include "core/result.h"
#include "dvr/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {

// A tracked show with its watchlist settings.
struct TvFavorite {
    std::int64_t tvmaze_id = 0;
    std::string show_name;
    std::optional<std::string> show_image;
    std::optional<std::string> channel_name;
    std::optional<std::string> channel_id;
    std::optional<std::string> status; // TVmaze's show status; "Running" is kept current
    std::optional<std::string> last_synced; // "YYYY-MM-DD HH:MM:SS", UTC
    bool auto_add_to_watchlist = false;
    bool watchlist_reminder_enabled = true;
    std::int32_t watchlist_reminder_minutes = 5;
    bool watchlist_autoswitch_enabled = false;
    std::int32_t watchlist_autoswitch_seconds = 30;

    bool operator==(const TvFavorite&) const = default;
};

struct ShowWatchlistSettings {
    bool auto_add_to_watchlist = false;
    bool watchlist_reminder_enabled = true;
    std::int32_t watchlist_reminder_minutes = 5;
    bool watchlist_autoswitch_enabled = false;
    std::int32_t watchlist_autoswitch_seconds = 30;

    bool operator==(const ShowWatchlistSettings&) const = default;
};

// One episode of a tracked show in the month calendar.
struct CalendarEpisode {
    std::optional<std::int64_t> tvmaze_episode_id;
    std::optional<std::string> airdate;
    std::optional<std::string> airtime;
    std::optional<std::string> airstamp;
    std::optional<std::string> episode_name;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
    std::string show_name;
    std::optional<std::string> channel_name;
    std::optional<std::string> show_image;

    bool operator==(const CalendarEpisode&) const = default;
};

struct RunningShow {
    std::int64_t tvmaze_id = 0;
    std::string show_name;

    bool operator==(const RunningShow&) const = default;
};

// An episode as kept for storage and the watchlist (TVmaze's episode without its
// summary); `number` is stored as the episode column.
struct EpisodeRow {
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> airdate;
    std::optional<std::string> airtime;
    std::optional<std::string> airstamp;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> number;
    std::optional<std::int64_t> runtime;

    bool operator==(const EpisodeRow&) const = default;
};

// Tracks a show; a show already tracked keeps its row unchanged.
Result<void> add_favorite(const DvrDatabase& database, std::int64_t tvmaze_id, std::string_view show_name,
    const std::optional<std::string>& show_image, const std::optional<std::string>& channel_name,
    const std::optional<std::string>& channel_id, const std::optional<std::string>& status);
// Every tracked show, by name in byte order.
Result<std::vector<TvFavorite>> get_favorites(const DvrDatabase& database);
// Fails with "Show not found in favorites" for a show not tracked.
Result<void> update_channel(const DvrDatabase& database, std::int64_t tvmaze_id,
    const std::optional<std::string>& channel_id, const std::optional<std::string>& channel_name);
// The show and its episodes go together or not at all; its watchlist marks stay.
Result<void> remove_favorite(const DvrDatabase& database, std::int64_t tvmaze_id);
// Replaces the show's episodes as a whole: a failed insert keeps the old ones.
Result<void> upsert_episodes(const DvrDatabase& database, std::int64_t tvmaze_id, const std::vector<EpisodeRow>& episodes);
// None for a show not tracked; a tracked show without a channel is an error.
Result<std::optional<std::string>> get_show_channel_id(const DvrDatabase& database, std::int64_t tvmaze_id);
// The same for the name stored with the show's channel.
Result<std::optional<std::string>> get_show_channel_name(const DvrDatabase& database, std::int64_t tvmaze_id);
Result<std::vector<RunningShow>> get_running_shows(const DvrDatabase& database);
Result<void> update_last_synced(const DvrDatabase& database, std::int64_t tvmaze_id);
// The tracked shows' episodes whose airdate begins with `month` ("YYYY-MM"), taken literally.
Result<std::vector<CalendarEpisode>> get_calendar_episodes(const DvrDatabase& database, std::string_view month);
Result<std::optional<ShowWatchlistSettings>> get_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id);
Result<void> update_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id, const ShowWatchlistSettings& settings);
// Answers how many watchlist marks of the show were removed.
Result<std::int64_t> clear_tracked_episodes(const DvrDatabase& database, std::int64_t tvmaze_id);
Result<void> mark_episode_added(const DvrDatabase& database, std::int64_t tvmaze_id, std::int64_t tvmaze_episode_id);

}
