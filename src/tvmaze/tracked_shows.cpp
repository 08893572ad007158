/*
 * Adds a show to the tracked ones together with its episodes, and sets the channel of a tracked
 * show. Both operations work on the database they are given and keep no state of their own. Texts
 * from the caller pass through loggable before they reach the log.
 */
#include "tvmaze/tracked_shows.h"

#include "core/log.h"
#include "dvr/recordings.h"
#include "dvr/tv_shows.h"
#include "tvmaze/logger.h"

namespace kemra::tvmaze {

namespace {

std::string loggable_or_none(const std::optional<std::string>& text)
{
    return text ? loggable(std::string_view(*text)) : std::string("None");
}

}

std::string loggable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Drops control characters, so "A\nB" is logged as "AB" and a text cannot break a log line
        // in two. Bytes from 0x80 up are kept, which leaves UTF-8 letters whole; the loop variable
        // is unsigned because as negative chars they would fail the first test.
        if (c >= 0x20 && c != 0x7F)
            out += static_cast<char>(c);
    }
    return out;
}

Result<void> add_tv_favorite(const dvr::DvrDatabase& database, const TvmazeEndpoint& endpoint, const NewTrackedShow& show)
{
    auto log = logger();
    log->debug("[TVMaze Command] add_tv_favorite called: id={}, name={}, channel={}, channel_id={}", show.tvmaze_id,
        loggable(show.show_name), loggable_or_none(show.channel_name), loggable_or_none(show.channel_id));
    if (auto added = dvr::add_favorite(database, show.tvmaze_id, show.show_name, show.show_image, show.channel_name,
            show.channel_id, show.status);
        !added) {
        log->error("[TVMaze Command] Failed to add favorite: {}", added.error().message);
        return added;
    }
    log->debug("[TVMaze Command] Favorite added to DB, fetching episodes...");
    auto episodes = fetch_show_episodes(endpoint, show.tvmaze_id);
    if (!episodes) {
        log->warn("[TVMaze Command] Failed to fetch episodes: {}", episodes.error().message);
        return episodes.release_error();
    }
    log->debug("[TVMaze Command] Fetched {} episodes", episodes.value().size());
    if (auto stored = dvr::upsert_episodes(database, show.tvmaze_id, episodes.value()); !stored) {
        log->error("[TVMaze Command] Failed to upsert episodes: {}", stored.error().message);
        return stored;
    }
    // Comes last, so a failed fetch or a failed store leaves the sync time untouched.
    KEMRA_TRY(dvr::update_last_synced(database, show.tvmaze_id));
    log->info("[TVMaze Command] Successfully added show with {} episodes", episodes.value().size());
    return {};
}

Result<void> set_show_channel(const dvr::DvrDatabase& database, std::int64_t tvmaze_id, const std::optional<std::string>& channel_id)
{
    auto log = logger();
    log->debug("[TVMaze Command] set_show_channel called for id={}, channel_id={}", tvmaze_id, loggable_or_none(channel_id));
    std::optional<std::string> channel_name;
    // Trouble with the lookup is only logged: the channel id is stored all the same, with an
    // absent name.
    if (channel_id) {
        auto channel = dvr::get_channel(database, *channel_id);
        if (!channel)
            log->error("[TVMaze Command] Error getting channel: {}", channel.error().message);
        else if (!channel.value())
            log->warn("[TVMaze Command] Channel not found: {}", loggable(*channel_id));
        else
            channel_name = channel.value()->name;
    }
    return dvr::update_channel(database, tvmaze_id, channel_id, channel_name);
}

}
