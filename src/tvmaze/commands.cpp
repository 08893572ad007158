/*
 * Binds command names to handlers that take a CommandContext and answer either JSON or an error. A
 * handler reads its arguments first, then fetches the database if it needs one, and then calls the
 * TVmaze client, the store or the watchlist code. KEMRA_TRY ends the handler at the first step
 * that fails, so a bad argument is reported before the database is looked up. Answers go out
 * through the to_json overloads, with list_json for lists, and commands that have nothing to tell
 * answer JSON null.
 */
#include "tvmaze/commands.h"

#include "core/log.h"
#include "dvr/dvr_state.h"
#include "dvr/tv_shows.h"
#include "tvmaze/client.h"
#include "tvmaze/tracked_shows.h"
#include "tvmaze/watchlist.h"
#include "tvmaze/write_records.h"

namespace kemra::tvmaze {

namespace {

using shell::CommandContext;

// Optional fields pass through json_or_null, so the object has the same keys whatever the show
// lacks. The keys are in snake_case, while the command arguments read further down are in
// camelCase: "tvmaze_id" goes out, "tvmazeId" comes in.
Json to_json(const dvr::TvFavorite& show)
{
    return Json {
        { "tvmaze_id", show.tvmaze_id },
        { "show_name", show.show_name },
        { "show_image", json_or_null(show.show_image) },
        { "channel_name", json_or_null(show.channel_name) },
        { "channel_id", json_or_null(show.channel_id) },
        { "status", json_or_null(show.status) },
        { "last_synced", json_or_null(show.last_synced) },
        { "auto_add_to_watchlist", show.auto_add_to_watchlist },
        { "watchlist_reminder_enabled", show.watchlist_reminder_enabled },
        { "watchlist_reminder_minutes", show.watchlist_reminder_minutes },
        { "watchlist_autoswitch_enabled", show.watchlist_autoswitch_enabled },
        { "watchlist_autoswitch_seconds", show.watchlist_autoswitch_seconds },
    };
}

// Here even the episode id is optional; show_name is the one field written without json_or_null.
Json to_json(const dvr::CalendarEpisode& episode)
{
    return Json {
        { "tvmaze_episode_id", json_or_null(episode.tvmaze_episode_id) },
        { "airdate", json_or_null(episode.airdate) },
        { "airtime", json_or_null(episode.airtime) },
        { "airstamp", json_or_null(episode.airstamp) },
        { "episode_name", json_or_null(episode.episode_name) },
        { "season", json_or_null(episode.season) },
        { "episode", json_or_null(episode.episode) },
        { "show_name", episode.show_name },
        { "channel_name", json_or_null(episode.channel_name) },
        { "show_image", json_or_null(episode.show_image) },
    };
}

// These five keys are spelled as in the favorite's object above, so a rename has to be made in
// both places.
Json to_json(const dvr::ShowWatchlistSettings& settings)
{
    return Json {
        { "auto_add_to_watchlist", settings.auto_add_to_watchlist },
        { "watchlist_reminder_enabled", settings.watchlist_reminder_enabled },
        { "watchlist_reminder_minutes", settings.watchlist_reminder_minutes },
        { "watchlist_autoswitch_enabled", settings.watchlist_autoswitch_enabled },
        { "watchlist_autoswitch_seconds", settings.watchlist_autoswitch_seconds },
    };
}

// The reminder and autoswitch keys have no "watchlist_" prefix here, unlike those of a show's
// settings. The object carries two ids: tvmaze_id beside show_name, and episode_id for the entry
// itself.
Json to_json(const WatchlistEpisode& episode)
{
    return Json {
        { "tvmaze_id", episode.tvmaze_id },
        { "episode_id", episode.episode_id },
        { "show_name", episode.show_name },
        { "episode_name", json_or_null(episode.episode_name) },
        { "season", json_or_null(episode.season) },
        { "episode", json_or_null(episode.episode) },
        { "airdate", json_or_null(episode.airdate) },
        { "airtime", json_or_null(episode.airtime) },
        { "airstamp", json_or_null(episode.airstamp) },
        { "runtime", json_or_null(episode.runtime) },
        { "channel_id", json_or_null(episode.channel_id) },
        { "reminder_enabled", episode.reminder_enabled },
        { "reminder_minutes", episode.reminder_minutes },
        { "autoswitch_enabled", episode.autoswitch_enabled },
        { "autoswitch_seconds", episode.autoswitch_seconds },
        { "channel_name", json_or_null(episode.channel_name) },
    };
}

// Picks the to_json overload by element type. The overloads for dvr types have to stand above this
// template: plain lookup sees only what is declared before it, and argument-dependent lookup
// searches the dvr namespace, not this one.
template <typename T>
Json list_json(const std::vector<T>& items)
{
    // Starting from an explicit array makes an empty input come out as an empty list.
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(to_json(item));
    return list;
}

// The caller gets its own shared pointer, which keeps the database alive for as long as the
// handler works on `*db`. If the lookup of "state" fails, that error becomes the command's answer.
Result<std::shared_ptr<dvr::DvrDatabase>> database(CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<dvr::DvrState>("state"));
    return state->db;
}

// Worked out anew for each command from the application's Endpoints state; the command's arguments
// have no part in it. It returns a plain value and not a Result, which lets handlers pass it
// inline.
TvmazeEndpoint endpoint(CommandContext& ctx)
{
    return tvmaze_endpoint(endpoints_or_built_in(ctx.app().state<Endpoints>()));
}

// None of the overloads above takes the search results; the to_json used here comes from an
// included header.
Result<Json> search(CommandContext& ctx)
{
    auto query = KEMRA_TRY(ctx.args().required<std::string>("query"));
    auto results = KEMRA_TRY(search_tvmaze(endpoint(ctx), query));
    return to_json(results);
}

// The debug line is written before the request goes out, so it appears in the log even when the
// lookup fails.
Result<Json> show_details(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    log::logger("kemra::tvmaze")->debug("[TVMaze Command] get_show_details_with_episodes called for id={}", id);
    auto answer = KEMRA_TRY(get_show_details_with_episodes(endpoint(ctx), id));
    return to_json(answer);
}

// The client's result is passed on as it is, errors included, with no to_json step in between.
Result<Json> episode_details(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeEpisodeId"));
    log::logger("kemra::tvmaze")->debug("[TVMaze Command] get_episode_details called for episode_id={}", id);
    return get_episode_details(endpoint(ctx), id);
}

// Only the id and the name must be given. An error does not mean that nothing was stored:
// add_tv_favorite writes the show before it fetches the episodes, and does not take it back when a
// later step fails.
Result<Json> add_favorite(CommandContext& ctx)
{
    NewTrackedShow show;
    show.tvmaze_id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    show.show_name = KEMRA_TRY(ctx.args().required<std::string>("showName"));
    show.show_image = KEMRA_TRY(ctx.args().optional<std::string>("showImage"));
    show.channel_name = KEMRA_TRY(ctx.args().optional<std::string>("channelName"));
    show.channel_id = KEMRA_TRY(ctx.args().optional<std::string>("channelId"));
    show.status = KEMRA_TRY(ctx.args().optional<std::string>("status"));
    auto db = KEMRA_TRY(database(ctx));
    KEMRA_TRY(add_tv_favorite(*db, endpoint(ctx), show));
    return Json(nullptr);
}

// The dvr:: prefix keeps the store's function apart from this handler, which has the same name.
Result<Json> remove_favorite(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    auto db = KEMRA_TRY(database(ctx));
    KEMRA_TRY(dvr::remove_favorite(*db, id));
    return Json(nullptr);
}

// Takes no arguments and hands out the whole list of favorites; with none stored the answer is an
// empty list.
Result<Json> tracked_shows(CommandContext& ctx)
{
    auto db = KEMRA_TRY(database(ctx));
    return list_json(KEMRA_TRY(dvr::get_favorites(*db)));
}

// channelId may be left out. Then set_show_channel looks nothing up and passes an absent id and an
// absent name to the store.
Result<Json> show_channel(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    auto channel_id = KEMRA_TRY(ctx.args().optional<std::string>("channelId"));
    auto db = KEMRA_TRY(database(ctx));
    KEMRA_TRY(set_show_channel(*db, id, channel_id));
    return Json(nullptr);
}

// The month goes to the store as text and is not parsed here.
Result<Json> calendar(CommandContext& ctx)
{
    auto month = KEMRA_TRY(ctx.args().required<std::string>("month"));
    auto db = KEMRA_TRY(database(ctx));
    return list_json(KEMRA_TRY(dvr::get_calendar_episodes(*db, month)));
}

// Works on all tracked shows in one pass, so it takes no id. Besides the two counts, the answer
// carries the episodes themselves as a list.
Result<Json> sync_shows(CommandContext& ctx)
{
    auto db = KEMRA_TRY(database(ctx));
    auto result = KEMRA_TRY(sync_tvmaze_shows(*db, endpoint(ctx), system_pass_clock()));
    return Json {
        { "synced_count", result.synced_count },
        { "watchlist_added_count", result.watchlist_added_count },
        { "episodes_to_add", list_json(result.episodes_to_add) },
    };
}

// Reads the clock once and passes that single moment in milliseconds, whereas sync_shows hands
// over the clock itself.
Result<Json> add_episodes(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    auto db = KEMRA_TRY(database(ctx));
    auto handed = KEMRA_TRY(add_show_episodes_to_watchlist(*db, endpoint(ctx), id, system_pass_clock().now_ms()));
    return list_json(handed);
}

Result<Json> watchlist_settings(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    log::logger("kemra::tvmaze")->debug("[TVMaze Command] get_show_watchlist_settings called for id={}", id);
    auto db = KEMRA_TRY(database(ctx));
    auto settings = KEMRA_TRY(dvr::get_watchlist_settings(*db, id));
    // A show without stored settings is answered with the defaults of ShowWatchlistSettings and
    // not with an error, so the caller cannot tell the two cases apart.
    return to_json(settings.value_or(dvr::ShowWatchlistSettings {}));
}

// All five settings are required, because the whole struct is handed to the store: there is no
// partial update, and a caller changing one value must send the other four along. They are read
// before the database is fetched, so a missing one leaves the stored settings as they were.
Result<Json> update_watchlist_settings(CommandContext& ctx)
{
    const auto& args = ctx.args();
    auto id = KEMRA_TRY(args.required<std::int64_t>("tvmazeId"));
    dvr::ShowWatchlistSettings settings;
    settings.auto_add_to_watchlist = KEMRA_TRY(args.required<bool>("autoAddToWatchlist"));
    settings.watchlist_reminder_enabled = KEMRA_TRY(args.required<bool>("watchlistReminderEnabled"));
    settings.watchlist_reminder_minutes = KEMRA_TRY(args.required<std::int32_t>("watchlistReminderMinutes"));
    settings.watchlist_autoswitch_enabled = KEMRA_TRY(args.required<bool>("watchlistAutoswitchEnabled"));
    settings.watchlist_autoswitch_seconds = KEMRA_TRY(args.required<std::int32_t>("watchlistAutoswitchSeconds"));
    log::logger("kemra::tvmaze")->debug("[TVMaze Command] update_show_watchlist_settings called for id={} auto_add={}", id,
        settings.auto_add_to_watchlist);
    auto db = KEMRA_TRY(database(ctx));
    KEMRA_TRY(dvr::update_watchlist_settings(*db, id, settings));
    return Json(nullptr);
}

Result<Json> clear_tracking(CommandContext& ctx)
{
    auto id = KEMRA_TRY(ctx.args().required<std::int64_t>("tvmazeId"));
    log::logger("kemra::tvmaze")->debug("[TVMaze Command] clear_show_watchlist_tracking called for id={}", id);
    auto db = KEMRA_TRY(database(ctx));
    // Unlike the other changing commands that touch one show's settings, this one answers with the
    // value the store returned instead of null.
    return Json(KEMRA_TRY(dvr::clear_tracked_episodes(*db, id)));
}

}

// The strings are the names by which callers reach the handlers, so changing one breaks its
// callers. The handler names are private to this source and often shorter, as with
// "add_tv_favorite" and add_favorite.
std::vector<shell::CommandBinding> commands()
{
    return {
        { "search_tvmaze", search },
        { "get_show_details_with_episodes", show_details },
        { "get_episode_details", episode_details },
        { "add_tv_favorite", add_favorite },
        { "remove_tv_favorite", remove_favorite },
        { "get_tracked_shows", tracked_shows },
        { "set_show_channel", show_channel },
        { "get_calendar_episodes", calendar },
        { "sync_tvmaze_shows", sync_shows },
        { "add_show_episodes_to_watchlist", add_episodes },
        { "get_show_watchlist_settings", watchlist_settings },
        { "update_show_watchlist_settings", update_watchlist_settings },
        { "clear_show_watchlist_tracking", clear_tracking },
    };
}

}
