/*
 * Turns the stored running shows and the episodes fetched for them into watchlist entries, and
 * decides from their air times which episodes are still to come. Both entry points gather a
 * ShowContext from the database, fetch the rows over the network, pass them through hand_over and
 * then store them. The fetch comes before any episode record is touched, so a failed one leaves
 * the database as it was. The sync pass then goes on to the next show, while the single-show call
 * returns the error. Results of the database writes are dropped, so a failed write stops neither
 * path.
 */
#include "tvmaze/watchlist.h"

#include "core/log.h"
#include "dvr/tv_shows.h"
#include "shell/task_runtime.h"
#include "tvmaze/logger.h"
#include "tvmaze/tracked_shows.h"

#include <algorithm>
#include <charconv>

namespace kemra::tvmaze {

namespace {

// Reads 1 to `most` digits.
std::optional<std::int64_t> digits(std::string_view& text, std::size_t most)
{
    // Callers ask for at most 6 digits, which cannot overflow, so the result of from_chars needs
    // no check. The digits read are cut off the front of `text`; with none there, `text` stays as
    // it was. With `most` = 2, "123" gives 12 and leaves "3".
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

// Reads exactly `count` digits.
std::optional<std::int64_t> exact_digits(std::string_view& text, std::size_t count)
{
    // Reads from a copy of the view, so a failure leaves `text` unmoved. For "7:30" and a count of
    // 2 the copy is "7:"; digits() stops at the colon, the copy is not used up, and the read
    // fails.
    if (text.size() < count)
        return std::nullopt;
    std::string_view head = text.substr(0, count);
    auto value = digits(head, count);
    if (!value || !head.empty())
        return std::nullopt;
    text.remove_prefix(count);
    return value;
}

// Reads a date off the front of `text` and leaves the rest, so instant_ms can go on with the time
// and midnight_utc_ms can insist that nothing follows. Declared here because both use it above its
// definition.
std::optional<std::int64_t> date_ms(std::string_view& text);

std::optional<std::int64_t> midnight_utc_ms(std::string_view text)
{
    auto midnight = date_ms(text);
    return midnight && text.empty() ? midnight : std::nullopt;
}

constexpr std::int64_t DAY_MS = 86'400'000;

// "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z" or "+HH:MM" / "-HH:MM".
std::optional<std::int64_t> instant_ms(std::string_view text)
{
    // For example, "2024-03-10T20:30:00-05:00" gives that day's midnight plus 73,800,000 ms, and
    // its offset of -300 minutes adds another 18,000,000 ms: 01:30 UTC on 11 March.
    auto midnight = date_ms(text);
    if (!midnight || !(text.starts_with('T') || text.starts_with(' ')))
        return std::nullopt;
    text.remove_prefix(1);
    auto hour = exact_digits(text, 2);
    if (!hour || *hour > 23 || !text.starts_with(':'))
        return std::nullopt;
    text.remove_prefix(1);
    auto minute = exact_digits(text, 2);
    if (!minute || *minute > 59)
        return std::nullopt;
    std::int64_t ms = *midnight + (*hour * 60 + *minute) * 60'000;
    if (text.starts_with(':')) {
        text.remove_prefix(1);
        auto second = exact_digits(text, 2);
        if (!second || *second > 59)
            return std::nullopt;
        ms += *second * 1000;
        if (text.starts_with('.')) {
            text.remove_prefix(1);
            std::size_t count = 0;
            while (count < text.size() && text[count] >= '0' && text[count] <= '9')
                ++count;
            if (count == 0)
                return std::nullopt;
            // Keeps three digits, filling up with zeros and cutting without rounding: ".5" adds
            // 500 ms, ".1239" adds 123 ms. All counted digits are then removed, so that only the
            // zone is left to read.
            std::int64_t milli = 0;
            for (std::size_t i = 0; i < 3; ++i)
                milli = milli * 10 + (i < count ? text[i] - '0' : 0);
            ms += milli;
            text.remove_prefix(count);
        }
    }
    if (text == "Z")
        return ms;
    // These checks must come first: six characters with the colon in place guarantee that the
    // reads and remove_prefix calls below stay inside the text. A time without a zone also ends
    // here, since its meaning in UTC is unknown.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    const std::int64_t sign = text[0] == '+' ? 1 : -1;
    text.remove_prefix(1);
    auto offset_hours = exact_digits(text, 2);
    text.remove_prefix(1);
    auto offset_minutes = exact_digits(text, 2);
    if (!offset_hours || !offset_minutes || *offset_hours > 23 || *offset_minutes > 59)
        return std::nullopt;
    // A zone ahead of UTC shows a later clock, so its offset is subtracted: 20:00+02:00 is 18:00
    // UTC.
    return ms - sign * (*offset_hours * 60 + *offset_minutes) * 60'000;
}

std::optional<std::int64_t> date_ms(std::string_view& text)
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
    if (!day)
        return std::nullopt;
    const std::chrono::year_month_day date { std::chrono::year(static_cast<int>(*year)),
        std::chrono::month(static_cast<unsigned>(*month)), std::chrono::day(static_cast<unsigned>(*day)) };
    // The digits alone do not make a date: month 13 or 2023-02-29 gets this far and is turned down
    // here, before the conversion to days, which needs a valid date. One-digit months and days are
    // accepted, as in "2024-3-5".
    if (!date.ok())
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::sys_days(date).time_since_epoch()).count();
}

// What the episodes of one show have in common, read from the database once per show instead of
// once per row.
struct ShowContext {
    std::int64_t tvmaze_id = 0;
    std::string show_name;
    dvr::ShowWatchlistSettings settings;
    std::optional<std::string> channel_id;
    std::optional<std::string> channel_name;
};

// A failed read and a show without stored settings end alike, in the default settings; the caller
// cannot tell them apart.
dvr::ShowWatchlistSettings settings_or_defaults(const dvr::DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto settings = dvr::get_watchlist_settings(database, tvmaze_id);
    return settings && settings.value() ? *settings.value() : dvr::ShowWatchlistSettings {};
}

// A failed read counts as no channel, so the episodes still go out.
std::optional<std::string> channel_or_none(const dvr::DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto channel = dvr::get_show_channel_id(database, tvmaze_id);
    return channel ? channel.value() : std::nullopt;
}

std::optional<std::string> channel_name_or_none(const dvr::DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto name = dvr::get_show_channel_name(database, tvmaze_id);
    return name ? name.value() : std::nullopt;
}

WatchlistEpisode watchlist_episode(const ShowContext& show, const EpisodeRow& row)
{
    // Filled by position, so the order must follow the members of WatchlistEpisode. Neighbours of
    // one type, such as airdate, airtime and airstamp, could be swapped without a compile error.
    return WatchlistEpisode { show.tvmaze_id, row.id, show.show_name, row.name, row.season, row.number, row.airdate,
        row.airtime, row.airstamp, row.runtime, show.channel_id, show.settings.watchlist_reminder_enabled,
        show.settings.watchlist_reminder_minutes, show.settings.watchlist_autoswitch_enabled,
        show.settings.watchlist_autoswitch_seconds, show.channel_name };
}

// Replaces the show's hand-over record by its upcoming episodes, in TVmaze's order.
std::vector<WatchlistEpisode> hand_over(const dvr::DvrDatabase& database, const ShowContext& show,
    const std::vector<EpisodeRow>& rows, std::int64_t now_ms, const char* log_line)
{
    (void)dvr::clear_tracked_episodes(database, show.tvmaze_id);
    std::vector<WatchlistEpisode> handed;
    for (const auto& row : rows) {
        // Aired rows enter neither the returned list nor the record cleared above, so both name
        // the same episodes as long as the writes succeed.
        if (!is_upcoming(row.airdate, row.airstamp, now_ms))
            continue;
        (void)dvr::mark_episode_added(database, show.tvmaze_id, row.id);
        // The caller supplies the format text, so it is not checked at compile time; it needs two
        // placeholders, first the episode id, then the show name.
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

bool is_upcoming(const std::optional<std::string>& airdate, const std::optional<std::string>& airstamp, std::int64_t now_ms)
{
    if (airstamp) {
        if (auto instant = instant_ms(*airstamp))
            return *instant > now_ms;
    }
    if (!airdate)
        return false;
    auto midnight = midnight_utc_ms(*airdate);
    // For "2024-03-10" midnight is 1,710,028,800,000, so the episode counts as upcoming while
    // `now_ms` is below 1,710,115,200,000.
    return midnight && *midnight + DAY_MS > now_ms;
}

Result<WatchlistSyncResult> sync_tvmaze_shows(const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, const PassClock& clock)
{
    auto shows = KEMRA_TRY(dvr::get_running_shows(database));
    WatchlistSyncResult result;
    for (const auto& running : shows) {
        ShowContext show { running.tvmaze_id, running.show_name, {}, {}, {} };
        auto settings = dvr::get_watchlist_settings(database, show.tvmaze_id);
        // The Result and the optional inside it must both hold something. If the settings cannot
        // be read, the show is still synced, with auto-add off.
        const bool auto_add = settings && settings.value() && settings.value()->auto_add_to_watchlist;
        if (settings && settings.value())
            show.settings = *settings.value();
        show.channel_id = channel_or_none(database, show.tvmaze_id);
        show.channel_name = channel_name_or_none(database, show.tvmaze_id);
        // A show whose fetch fails is not counted and keeps its stored episodes and hand-over
        // record. With auto-add off that record also stays, but the fetched episodes are stored.
        if (auto rows = fetch_show_episodes(endpoint, show.tvmaze_id)) {
            if (auto_add) {
                // The time is read anew for each show, because the pauses and fetches of a long
                // pass add up.
                auto handed = hand_over(database, show, rows.value(), clock.now_ms(), "[Sync] Adding episode {} for show {}");
                result.watchlist_added_count += static_cast<std::int64_t>(handed.size());
                std::move(handed.begin(), handed.end(), std::back_inserter(result.episodes_to_add));
            }
            store_episodes(database, show.tvmaze_id, rows.value());
            ++result.synced_count;
        }
        // Runs after a failed fetch and after the last show too, so ten shows mean 5 seconds of
        // pauses in total.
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
    // The show need not be among the running ones: id 42, when not found there, goes on under the
    // name "Show 42".
    ShowContext show { tvmaze_id, found != running.end() ? found->show_name : fmt::format("Show {}", tvmaze_id),
        settings_or_defaults(database, tvmaze_id), channel_or_none(database, tvmaze_id),
        channel_name_or_none(database, tvmaze_id) };
    auto rows = KEMRA_TRY(fetch_show_episodes(endpoint, tvmaze_id));
    auto handed = hand_over(database, show, rows, now_ms, "[Add Episodes] Adding episode {} for show {}");
    store_episodes(database, tvmaze_id, rows);
    log->debug("[Add Episodes] Returning {} episodes to add for show {}", handed.size(), loggable(show.show_name));
    return handed;
}

}
