#include "tvmaze/watchlist.h"

#include "core/log.h"
#include "dvr/tv_shows.h"
#include "shell/task_runtime.h"
#include "tvmaze/tracked_shows.h"

#include <algorithm>
#include <charconv>

namespace kemra::tvmaze {

namespace {

auto logger()
{
    return log::logger("kemra::tvmaze");
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

bool leap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads 1 to `most` digits.
std::optional<std::int64_t> digits(std::string_view& text, std::size_t most)
{
    std::size_t count = 0;
    while (count < text.size() && count < most && text[count] >= '0' && text[count] <= '9')
        ++count;
    if (count == 0)
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + count, value);
    text.remove_prefix(count);
    return value;
}

std::optional<std::int64_t> midnight_utc_ms(std::string_view text)
{
    auto year = digits(text, 6);
    if (!year || !text.starts_with('-'))
        return std::nullopt;
    text.remove_prefix(1);
    auto month = digits(text, 2);
    if (!month || !text.starts_with('-'))
        return std::nullopt;
    text.remove_prefix(1);
    auto day = digits(text, 2);
    if (!day || !text.empty() || *month < 1 || *month > 12)
        return std::nullopt;
    static constexpr int DAYS[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int month_days = DAYS[*month - 1] + (*month == 2 && leap(*year) ? 1 : 0);
    if (*day < 1 || *day > month_days)
        return std::nullopt;
    return days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86'400'000;
}

struct ShowContext {
    std::int64_t tvmaze_id = 0;
    std::string show_name;
    dvr::ShowWatchlistSettings settings;
    std::optional<std::string> channel_id;
};

dvr::ShowWatchlistSettings settings_or_defaults(const dvr::DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto settings = dvr::get_watchlist_settings(database, tvmaze_id);
    return settings && settings.value() ? *settings.value() : dvr::ShowWatchlistSettings {};
}

std::optional<std::string> channel_or_none(const dvr::DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto channel = dvr::get_show_channel_id(database, tvmaze_id);
    return channel ? channel.value() : std::nullopt;
}

WatchlistEpisode watchlist_episode(const ShowContext& show, const EpisodeRow& row)
{
    return WatchlistEpisode { show.tvmaze_id, row.id, show.show_name, row.name, row.season, row.number, row.airdate,
        row.airtime, row.airstamp, row.runtime, show.channel_id, show.settings.watchlist_reminder_enabled,
        show.settings.watchlist_reminder_minutes, show.settings.watchlist_autoswitch_enabled,
        show.settings.watchlist_autoswitch_seconds };
}

// Replaces the show's hand-over record by its upcoming episodes, in TVmaze's order.
std::vector<WatchlistEpisode> hand_over(const dvr::DvrDatabase& database, const ShowContext& show,
    const std::vector<EpisodeRow>& rows, std::int64_t now_ms, const char* log_line)
{
    (void)dvr::clear_tracked_episodes(database, show.tvmaze_id);
    std::vector<WatchlistEpisode> handed;
    for (const auto& row : rows) {
        if (!is_upcoming(row.airdate, now_ms))
            continue;
        (void)dvr::mark_episode_added(database, show.tvmaze_id, row.id);
        logger()->debug(fmt::runtime(log_line), row.id, loggable(show.show_name));
        handed.push_back(watchlist_episode(show, row));
    }
    return handed;
}

void store_episodes(const dvr::DvrDatabase& database, std::int64_t tvmaze_id, const std::vector<EpisodeRow>& rows)
{
    (void)dvr::upsert_episodes(database, tvmaze_id, rows);
    (void)dvr::update_last_synced(database, tvmaze_id);
}

}

PassClock system_pass_clock()
{
    return PassClock {
        [] {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            return std::max<std::int64_t>(0, ms);
        },
        [](std::chrono::milliseconds pause) { shell::TaskRuntime::sleep(pause); },
    };
}

bool is_upcoming(const std::optional<std::string>& airdate, std::int64_t now_ms)
{
    if (!airdate)
        return false;
    auto midnight = midnight_utc_ms(*airdate);
    return midnight && *midnight > now_ms;
}

Result<WatchlistSyncResult> sync_tvmaze_shows(const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, const PassClock& clock)
{
    auto shows = KEMRA_TRY(dvr::get_running_shows(database));
    WatchlistSyncResult result;
    for (const auto& running : shows) {
        ShowContext show { running.tvmaze_id, running.show_name, {}, {} };
        auto settings = dvr::get_watchlist_settings(database, show.tvmaze_id);
        const bool auto_add = settings && settings.value() && settings.value()->auto_add_to_watchlist;
        if (settings && settings.value())
            show.settings = *settings.value();
        show.channel_id = channel_or_none(database, show.tvmaze_id);
        if (auto rows = fetch_show_episodes(endpoint, show.tvmaze_id)) {
            if (auto_add) {
                auto handed = hand_over(database, show, rows.value(), clock.now_ms(), "[Sync] Adding episode {} for show {}");
                result.watchlist_added_count += static_cast<std::int64_t>(handed.size());
                std::move(handed.begin(), handed.end(), std::back_inserter(result.episodes_to_add));
            }
            store_episodes(database, show.tvmaze_id, rows.value());
            ++result.synced_count;
        }
        clock.sleep(SHOW_SPACING);
    }
    return result;
}

Result<std::vector<WatchlistEpisode>> add_show_episodes_to_watchlist(
    const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id, std::int64_t now_ms)
{
    auto log = logger();
    log->debug("[TVMaze Command] add_show_episodes_to_watchlist called for id={}", tvmaze_id);
    auto running = KEMRA_TRY(dvr::get_running_shows(database));
    auto found = std::find_if(running.begin(), running.end(), [&](const dvr::RunningShow& show) { return show.tvmaze_id == tvmaze_id; });
    ShowContext show { tvmaze_id, found != running.end() ? found->show_name : fmt::format("Show {}", tvmaze_id),
        settings_or_defaults(database, tvmaze_id), channel_or_none(database, tvmaze_id) };
    auto rows = KEMRA_TRY(fetch_show_episodes(endpoint, tvmaze_id));
    auto handed = hand_over(database, show, rows, now_ms, "[Add Episodes] Adding episode {} for show {}");
    store_episodes(database, tvmaze_id, rows);
    log->debug("[Add Episodes] Returning {} episodes to add for show {}", handed.size(), loggable(show.show_name));
    return handed;
}

}
