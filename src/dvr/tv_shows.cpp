/*
 * Keeps the tracked TV shows, their episodes and their watchlist marks in three SQLite tables.
 * Each function takes its own connection or transaction from the database, runs its SQL and turns
 * rows into structs through the small readers at the top, which look columns up by name. Any
 * failing step returns its error at once through KEMRA_TRY. The functions share no state but the
 * tables, linked by tvmaze_id. Replacing episodes and removing a show take several dependent
 * writes, so those two run in a write transaction.
 */
#include "dvr/tv_shows.h"

#include "dvr/store_support.h"

namespace kemra::dvr {

namespace {

// Shared by the two queries that read settings, so the names here must match those looked up in
// read_watchlist; a column added there must be added here as well.
constexpr const char* WATCHLIST_COLUMNS = "auto_add_to_watchlist, watchlist_reminder_enabled, watchlist_reminder_minutes, "
                                          "watchlist_autoswitch_enabled, watchlist_autoswitch_seconds";

// A stored NULL gives when_null, and any number other than 0 counts as true. A failed column read
// stays an error and does not fall back to the default.
Result<bool> read_flag(const db::RowReader& row, std::string_view column, bool when_null)
{
    auto value = KEMRA_TRY(row.get<std::optional<std::int64_t>>(column));
    return value ? *value != 0 : when_null;
}

// Counts keep the low 32 bits of what is stored.
Result<std::int32_t> read_count(const db::RowReader& row, std::string_view column, std::int32_t when_null)
{
    // Read as 64 bits first, so that a number too large for the result is still accepted. Going
    // through the unsigned type then keeps the low half: a stored 4294967301 (2^32 + 5) becomes 5,
    // and 4294967295 becomes -1.
    auto value = KEMRA_TRY(row.get<std::optional<std::int64_t>>(column));
    return value ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)) : when_null;
}

// The defaults given for NULL columns (off, on, 5 minutes, off, 30 seconds) equal the member
// initialisers of ShowWatchlistSettings and TvFavorite. Change them together, or a row with NULLs
// will read differently from a freshly made struct.
Result<ShowWatchlistSettings> read_watchlist(const db::RowReader& row)
{
    ShowWatchlistSettings settings;
    settings.auto_add_to_watchlist = KEMRA_TRY(read_flag(row, "auto_add_to_watchlist", false));
    settings.watchlist_reminder_enabled = KEMRA_TRY(read_flag(row, "watchlist_reminder_enabled", true));
    settings.watchlist_reminder_minutes = KEMRA_TRY(read_count(row, "watchlist_reminder_minutes", 5));
    settings.watchlist_autoswitch_enabled = KEMRA_TRY(read_flag(row, "watchlist_autoswitch_enabled", false));
    settings.watchlist_autoswitch_seconds = KEMRA_TRY(read_count(row, "watchlist_autoswitch_seconds", 30));
    return settings;
}

// Expects a row that holds the show's own columns and those of WATCHLIST_COLUMNS. Only the id and
// the name are required; the other show columns may be NULL and then stay empty.
Result<TvFavorite> read_favorite(const db::RowReader& row)
{
    TvFavorite show;
    show.tvmaze_id = KEMRA_TRY(row.get<std::int64_t>("tvmaze_id"));
    show.show_name = KEMRA_TRY(row.get<std::string>("show_name"));
    show.show_image = KEMRA_TRY(row.get<std::optional<std::string>>("show_image"));
    show.channel_name = KEMRA_TRY(row.get<std::optional<std::string>>("channel_name"));
    show.channel_id = KEMRA_TRY(row.get<std::optional<std::string>>("channel_id"));
    show.status = KEMRA_TRY(row.get<std::optional<std::string>>("status"));
    show.last_synced = KEMRA_TRY(row.get<std::optional<std::string>>("last_synced"));
    // Goes through the same reader as get_watchlist_settings, so both functions apply the same
    // defaults; the five values are then copied over one by one.
    auto watchlist = KEMRA_TRY(read_watchlist(row));
    show.auto_add_to_watchlist = watchlist.auto_add_to_watchlist;
    show.watchlist_reminder_enabled = watchlist.watchlist_reminder_enabled;
    show.watchlist_reminder_minutes = watchlist.watchlist_reminder_minutes;
    show.watchlist_autoswitch_enabled = watchlist.watchlist_autoswitch_enabled;
    show.watchlist_autoswitch_seconds = watchlist.watchlist_autoswitch_seconds;
    return show;
}

// Needs a row joined from both tables: the episode's fields may be NULL, but the show's name must
// be present.
Result<CalendarEpisode> read_calendar_episode(const db::RowReader& row)
{
    CalendarEpisode episode;
    episode.tvmaze_episode_id = KEMRA_TRY(row.get<std::optional<std::int64_t>>("tvmaze_episode_id"));
    episode.airdate = KEMRA_TRY(row.get<std::optional<std::string>>("airdate"));
    episode.airtime = KEMRA_TRY(row.get<std::optional<std::string>>("airtime"));
    episode.airstamp = KEMRA_TRY(row.get<std::optional<std::string>>("airstamp"));
    episode.episode_name = KEMRA_TRY(row.get<std::optional<std::string>>("episode_name"));
    episode.season = KEMRA_TRY(row.get<std::optional<std::int64_t>>("season"));
    episode.episode = KEMRA_TRY(row.get<std::optional<std::int64_t>>("episode"));
    episode.show_name = KEMRA_TRY(row.get<std::string>("show_name"));
    episode.channel_name = KEMRA_TRY(row.get<std::optional<std::string>>("channel_name"));
    episode.show_image = KEMRA_TRY(row.get<std::optional<std::string>>("show_image"));
    return episode;
}

Result<RunningShow> read_running_show(const db::RowReader& row)
{
    // Braced initialisers are evaluated from left to right, so a bad id is reported before a bad
    // name.
    return RunningShow { KEMRA_TRY(row.get<std::int64_t>("tvmaze_id")), KEMRA_TRY(row.get<std::string>("show_name")) };
}

// The month text as a LIKE prefix: its own %, _ and \ match only themselves.
std::string month_pattern(std::string_view month)
{
    // "2024-05" becomes "2024-05%", while "2024_05" becomes "2024\_05%" and no longer matches the
    // hyphenated form. An empty month gives "%", which matches every airdate that is not NULL.
    // SQLite's LIKE has no escape character by default, so a query using this pattern must say
    // ESCAPE '\'.
    std::string pattern;
    for (char c : month) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Used for log lines only: it makes an absent value visible as the given word instead of an empty
// gap.
template <typename T>
std::string or_none(const std::optional<T>& value, std::string_view none)
{
    return value ? fmt::to_string(*value) : std::string(none);
}

}

Result<void> add_favorite(const DvrDatabase& database, std::int64_t tvmaze_id, std::string_view show_name,
    const std::optional<std::string>& show_image, const std::optional<std::string>& channel_name,
    const std::optional<std::string>& channel_id, const std::optional<std::string>& status)
{
    auto log = store::logger();
    log->debug("[TVMaze DB] Adding favorite: id={}, name={}", tvmaze_id, show_name);
    auto connection = KEMRA_TRY(database.get_connection());
    // OR IGNORE turns a second insert of the same show into a no-op that reports 0 rows, and the
    // function succeeds either way. The watchlist columns are left out and take whatever the table
    // gives them; where that is NULL, read_watchlist supplies the defaults. A new row starts with
    // the current UTC time as last_synced.
    auto changed = KEMRA_TRY(store::execute(connection.handle(),
        "INSERT OR IGNORE INTO tv_favorites (tvmaze_id, show_name, show_image, channel_name, channel_id, status, last_synced) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now'))",
        tvmaze_id, show_name, show_image, channel_name, channel_id, status));
    log->debug("[TVMaze DB] Insert affected {} rows", changed);
    return {};
}

Result<std::vector<TvFavorite>> get_favorites(const DvrDatabase& database)
{
    auto log = store::logger();
    auto connection = KEMRA_TRY(database.get_connection());
    // This count only feeds the log line. It is a separate query, so it can differ from the number
    // of shows returned if another connection writes in between.
    auto count = KEMRA_TRY(store::query_integer(connection.handle(), "SELECT COUNT(*) FROM tv_favorites"));
    log->debug("[TVMaze DB] get_favorites: found {} favorites in DB", count.value_or(0));
    // The settings columns are spliced into the text from a constant; no caller's value enters the
    // SQL this way.
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        fmt::format("SELECT tvmaze_id, show_name, show_image, channel_name, channel_id, status, last_synced, {} "
                    "FROM tv_favorites ORDER BY show_name ASC",
            WATCHLIST_COLUMNS)));
    auto shows = KEMRA_TRY(store::read_all<TvFavorite>(statement, read_favorite));
    log->debug("[TVMaze DB] get_favorites: returning {} shows", shows.size());
    return shows;
}

Result<void> update_channel(const DvrDatabase& database, std::int64_t tvmaze_id,
    const std::optional<std::string>& channel_id, const std::optional<std::string>& channel_name)
{
    auto log = store::logger();
    log->debug("[TVMaze DB] update_channel: tvmaze_id={}, channel_id={}, channel_name={}", tvmaze_id,
        or_none(channel_id, "None"), or_none(channel_name, "None"));
    auto connection = KEMRA_TRY(database.get_connection());
    // An UPDATE that matches no row is a success to SQLite, so an untracked show has to be
    // detected beforehand. SELECT 1 yields a value only if the row exists, and has_value() turns
    // that into the answer.
    auto exists = KEMRA_TRY(store::query_integer(connection.handle(), "SELECT 1 FROM tv_favorites WHERE tvmaze_id = ?1", tvmaze_id)).has_value();
    log->debug("[TVMaze DB] update_channel: show exists={}", exists);
    if (!exists) {
        log->debug("[TVMaze DB] update_channel: ERROR - Show with tvmaze_id={} not found!", tvmaze_id);
        return Error { "Show not found in favorites" };
    }
    // Both fields are written in each call, so passing only a new id together with an empty name
    // does not keep the stored name.
    auto changed = KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE tv_favorites SET channel_id = ?1, channel_name = ?2 WHERE tvmaze_id = ?3", channel_id, channel_name, tvmaze_id));
    log->debug("[TVMaze DB] update_channel: done, rows_affected={}", changed);
    // The check and the update are separate statements, so a row removed between them ends up
    // here; that is logged and still counts as success.
    if (changed == 0)
        log->debug("[TVMaze DB] update_channel: WARNING - No rows were updated!");
    return {};
}

Result<void> remove_favorite(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    // An error returned from the lambda undoes both deletes. A show that is not tracked simply
    // deletes 0 rows and succeeds. Marks in tv_watchlist_added_episodes are removed by
    // clear_tracked_episodes instead.
    return store::in_write_transaction(database, [tvmaze_id](sqlite3* handle) -> Result<void> {
        KEMRA_TRY(store::execute(handle, "DELETE FROM tv_episodes WHERE tvmaze_id = ?1", tvmaze_id));
        KEMRA_TRY(store::execute(handle, "DELETE FROM tv_favorites WHERE tvmaze_id = ?1", tvmaze_id));
        return {};
    });
}

Result<void> upsert_episodes(const DvrDatabase& database, std::int64_t tvmaze_id, const std::vector<EpisodeRow>& episodes)
{
    auto log = store::logger();
    log->debug("[TVMaze DB] upsert_episodes: tvmaze_id={}, {} episodes", tvmaze_id, episodes.size());
    // Deleting first means that episodes absent from the new list disappear, and that an empty
    // list leaves the show with none. The show itself is not checked for here. The lambda may
    // capture by reference because it runs before this call returns.
    KEMRA_TRY(store::in_write_transaction(database, [&](sqlite3* handle) -> Result<void> {
        auto deleted = KEMRA_TRY(store::execute(handle, "DELETE FROM tv_episodes WHERE tvmaze_id = ?1", tvmaze_id));
        log->debug("[TVMaze DB] upsert_episodes: deleted {} old episodes", deleted);
        // Prepared once and run for each episode, which saves parsing the SQL again for every row.
        auto insert = KEMRA_TRY(db::Statement::prepare(handle,
            "INSERT INTO tv_episodes (tvmaze_id, tvmaze_episode_id, season, episode, episode_name, airdate, airtime, airstamp, runtime) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        for (std::size_t i = 0; i < episodes.size(); ++i) {
            const auto& episode = episodes[i];
            // The arguments follow the order of ?1 to ?9, with number going into the episode
            // column. All nine are bound in each round, so no value of the previous episode
            // carries over.
            insert.bind_all(tvmaze_id, episode.id, episode.season, episode.number, episode.name, episode.airdate,
                episode.airtime, episode.airstamp, episode.runtime);
            KEMRA_TRY(insert.run());
            // Only the first three episodes are logged, which keeps the log short for long-running
            // shows. A missing season or number shows as -1 there, while the stored value stays as
            // given.
            if (i < 3) {
                log->debug("[TVMaze DB] upsert_episodes: inserted ep {}: tvmaze_episode_id={} S{}E{} airdate={}", i, episode.id,
                    episode.season.value_or(-1), episode.number.value_or(-1), or_none(episode.airdate, "NULL"));
            }
        }
        return {};
    }));
    log->debug("[TVMaze DB] upsert_episodes: done");
    return {};
}

Result<std::optional<std::string>> get_show_channel_id(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    // The optional only tells whether a row was found. The column is read as a plain string rather
    // than an optional one, which is what makes a NULL channel fail instead of looking like an
    // untracked show.
    return store::query_one<std::string>(database, "SELECT channel_id FROM tv_favorites WHERE tvmaze_id = ?1",
        [](const db::RowReader& row) { return row.get<std::string>("channel_id"); }, tvmaze_id);
}

Result<std::optional<std::string>> get_show_channel_name(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    // Reads its column as a required string too, so a caller must treat an error and an empty
    // result as different answers.
    return store::query_one<std::string>(database, "SELECT channel_name FROM tv_favorites WHERE tvmaze_id = ?1",
        [](const db::RowReader& row) { return row.get<std::string>("channel_name"); }, tvmaze_id);
}

Result<std::vector<RunningShow>> get_running_shows(const DvrDatabase& database)
{
    auto log = store::logger();
    auto connection = KEMRA_TRY(database.get_connection());
    auto count = KEMRA_TRY(store::query_integer(connection.handle(), "SELECT COUNT(*) FROM tv_favorites WHERE status = 'Running'"));
    log->debug("[TVMaze DB] get_running_shows: found {} running shows", count.value_or(0));
    // A show whose status is NULL does not match. There is no ORDER BY, so callers cannot rely on
    // any order of the shows.
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(), "SELECT tvmaze_id, show_name FROM tv_favorites WHERE status = 'Running'"));
    auto shows = KEMRA_TRY(store::read_all<RunningShow>(statement, read_running_show));
    log->debug("[TVMaze DB] get_running_shows: returning {} shows", shows.size());
    return shows;
}

Result<void> update_last_synced(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    // For a show that is not tracked this changes no row and still succeeds.
    KEMRA_TRY(store::execute(connection.handle(), "UPDATE tv_favorites SET last_synced = datetime('now') WHERE tvmaze_id = ?1", tvmaze_id));
    return {};
}

Result<std::vector<CalendarEpisode>> get_calendar_episodes(const DvrDatabase& database, std::string_view month)
{
    auto log = store::logger();
    auto pattern = month_pattern(month);
    log->debug("[TVMaze DB] get_calendar_episodes: month_prefix={}, pattern={}", month, pattern);
    auto connection = KEMRA_TRY(database.get_connection());
    // Counts episodes without the join below, so the logged number can exceed the number returned
    // when an episode's show has no row in tv_favorites.
    auto matching = KEMRA_TRY(store::query_integer(connection.handle(),
        "SELECT COUNT(*) FROM tv_episodes WHERE airdate LIKE ?1 ESCAPE '\\'", pattern));
    log->debug("[TVMaze DB] get_calendar_episodes: found {} episodes matching pattern", matching.value_or(0));
    // The inner join drops episodes without a tracked show and supplies the show's name, channel
    // and image. An episode with a NULL airdate never matches LIKE. Dates and times are sorted as
    // text, which is chronological for zero-padded values; within a day, episodes with a NULL
    // airtime come first, as SQLite sorts NULL lowest.
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT e.tvmaze_episode_id, e.airdate, e.airtime, e.airstamp, e.episode_name, e.season, e.episode, "
        "f.show_name, f.channel_name, f.show_image "
        "FROM tv_episodes e JOIN tv_favorites f ON f.tvmaze_id = e.tvmaze_id "
        "WHERE e.airdate LIKE ?1 ESCAPE '\\' ORDER BY e.airdate ASC, e.airtime ASC"));
    statement.bind_all(pattern);
    auto episodes = KEMRA_TRY(store::read_all<CalendarEpisode>(statement, read_calendar_episode));
    log->debug("[TVMaze DB] get_calendar_episodes: returning {} episodes", episodes.size());
    return episodes;
}

Result<std::optional<ShowWatchlistSettings>> get_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    // Empty for an untracked show only; a tracked show with NULL settings gets the defaults of
    // read_watchlist.
    return store::query_one<ShowWatchlistSettings>(
        database, fmt::format("SELECT {} FROM tv_favorites WHERE tvmaze_id = ?1", WATCHLIST_COLUMNS), read_watchlist, tvmaze_id);
}

Result<void> update_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id, const ShowWatchlistSettings& settings)
{
    auto log = store::logger();
    log->debug("[TVMaze DB] update_watchlist_settings: tvmaze_id={}, auto_add={}", tvmaze_id, settings.auto_add_to_watchlist);
    auto connection = KEMRA_TRY(database.get_connection());
    // Overwrites all five settings at once, so a caller changing one of them must pass the current
    // values of the others. Unlike update_channel, this reports success for a show that is not
    // tracked.
    KEMRA_TRY(store::execute(connection.handle(),
        "UPDATE tv_favorites SET auto_add_to_watchlist = ?1, watchlist_reminder_enabled = ?2, watchlist_reminder_minutes = ?3, "
        "watchlist_autoswitch_enabled = ?4, watchlist_autoswitch_seconds = ?5 WHERE tvmaze_id = ?6",
        settings.auto_add_to_watchlist, settings.watchlist_reminder_enabled, settings.watchlist_reminder_minutes,
        settings.watchlist_autoswitch_enabled, settings.watchlist_autoswitch_seconds, tvmaze_id));
    log->debug("[TVMaze DB] update_watchlist_settings: done");
    return {};
}

Result<std::int64_t> clear_tracked_episodes(const DvrDatabase& database, std::int64_t tvmaze_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    // Removes only the marks; the show and its stored episodes stay. Without marks the answer is
    // 0, not an error.
    auto cleared = KEMRA_TRY(store::execute(connection.handle(), "DELETE FROM tv_watchlist_added_episodes WHERE tvmaze_id = ?1", tvmaze_id));
    store::logger()->debug("[TVMaze DB] Cleared {} tracked episodes for show {}", cleared, tvmaze_id);
    return static_cast<std::int64_t>(cleared);
}

Result<void> mark_episode_added(const DvrDatabase& database, std::int64_t tvmaze_id, std::int64_t tvmaze_episode_id)
{
    auto connection = KEMRA_TRY(database.get_connection());
    // OR IGNORE skips a row that would break a uniqueness rule of the table, so marking an episode
    // again is not an error. The marks live apart from tv_episodes, and the delete in
    // upsert_episodes does not name their table.
    KEMRA_TRY(store::execute(connection.handle(),
        "INSERT OR IGNORE INTO tv_watchlist_added_episodes (tvmaze_id, tvmaze_episode_id) VALUES (?1, ?2)", tvmaze_id, tvmaze_episode_id));
    return {};
}

}
