/*
 * Creates the tables and indexes of the DVR database and brings older files up to the same layout.
 * TABLES is the single description: the CREATE statements are built from it, and the columns found
 * in the file are compared with it. The order is tables, then missing columns, then indexes, since
 * an index can name a column that was only just added. Each step leaves alone what already exists,
 * so the whole can run again on the same file.
 */
#include "dvr/schema.h"

#include "core/log.h"
#include "db/connection.h"
#include "db/statement.h"

#include <fmt/format.h>

#include <set>
#include <string>

namespace kemra::dvr {

namespace {

// Timestamps are Unix seconds; progress and last-watched are written by the
// page's player. Constraints are the loosest that both writers' rows meet.
const std::vector<TableLayout> TABLES = {
    { "dvr_schedules",
        {
            { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" },
            { "source_id", "TEXT NOT NULL" },
            { "channel_id", "TEXT NOT NULL" },
            { "channel_name", "TEXT NOT NULL" },
            { "program_title", "TEXT NOT NULL" },
            { "scheduled_start", "INTEGER NOT NULL" },
            { "scheduled_end", "INTEGER NOT NULL" },
            { "start_padding_sec", "INTEGER DEFAULT 60" },
            { "end_padding_sec", "INTEGER DEFAULT 300" },
            { "status", "TEXT NOT NULL DEFAULT 'scheduled'" },
            { "series_match_title", "TEXT" },
            { "recurrence", "TEXT" },
            { "created_at", "INTEGER NOT NULL" },
            { "started_at", "INTEGER" },
            { "stream_url", "TEXT" },
        },
        {} },
    { "dvr_recordings",
        {
            { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" },
            { "schedule_id", "INTEGER" },
            { "file_path", "TEXT NOT NULL UNIQUE" },
            { "filename", "TEXT NOT NULL" },
            { "channel_name", "TEXT NOT NULL" },
            { "program_title", "TEXT NOT NULL" },
            { "size_bytes", "INTEGER DEFAULT 0" },
            { "scheduled_start", "INTEGER" },
            { "scheduled_end", "INTEGER" },
            { "actual_start", "INTEGER" },
            { "actual_end", "INTEGER" },
            { "duration_sec", "INTEGER" },
            { "status", "TEXT NOT NULL DEFAULT 'recording'" },
            { "error_message", "TEXT" },
            { "keep_until", "INTEGER" },
            { "auto_delete_policy", "TEXT DEFAULT 'space_needed'" },
            { "created_at", "INTEGER NOT NULL" },
            { "thumbnail_path", "TEXT" },
            { "progress_seconds", "INTEGER DEFAULT 0" },
            { "last_watched_at", "INTEGER" },
            { "stream_type", "TEXT" },
            { "reconnect_strategy", "TEXT" },
            { "stop_reason", "TEXT" },
            { "covered_sec", "INTEGER" },
        },
        {} },
    { "dvr_settings",
        {
            { "key", "TEXT PRIMARY KEY" },
            { "value", "TEXT NOT NULL" },
        },
        {} },
    { "tv_watchlist_added_episodes",
        {
            { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" },
            { "tvmaze_id", "INTEGER NOT NULL" },
            { "tvmaze_episode_id", "INTEGER NOT NULL" },
            { "added_at", "TEXT DEFAULT (datetime('now'))" },
        },
        { "UNIQUE(tvmaze_id, tvmaze_episode_id)" } },
    { "tv_favorites",
        {
            { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" },
            { "tvmaze_id", "INTEGER UNIQUE NOT NULL" },
            { "show_name", "TEXT NOT NULL" },
            { "show_image", "TEXT" },
            { "channel_name", "TEXT" },
            { "channel_id", "TEXT" },
            { "status", "TEXT" },
            { "last_synced", "TEXT" },
            { "added_at", "TEXT DEFAULT (datetime('now'))" },
            { "auto_add_to_watchlist", "INTEGER DEFAULT 0" },
            { "watchlist_reminder_enabled", "INTEGER DEFAULT 1" },
            { "watchlist_reminder_minutes", "INTEGER DEFAULT 5" },
            { "watchlist_autoswitch_enabled", "INTEGER DEFAULT 0" },
            { "watchlist_autoswitch_seconds", "INTEGER DEFAULT 30" },
        },
        {} },
    { "tv_episodes",
        {
            { "id", "INTEGER PRIMARY KEY AUTOINCREMENT" },
            { "tvmaze_id", "INTEGER NOT NULL" },
            { "tvmaze_episode_id", "INTEGER UNIQUE" },
            { "season", "INTEGER" },
            { "episode", "INTEGER" },
            { "episode_name", "TEXT" },
            { "airdate", "TEXT" },
            { "airtime", "TEXT" },
            { "airstamp", "TEXT" },
            { "runtime", "INTEGER" },
        },
        { "FOREIGN KEY (tvmaze_id) REFERENCES tv_favorites(tvmaze_id)" } },
};

// Indexes whose creation must succeed.
constexpr std::string_view INDEXES[] = {
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_status ON dvr_schedules(status)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_time ON dvr_schedules(scheduled_start, scheduled_end)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_source ON dvr_schedules(source_id)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_schedule ON dvr_recordings(schedule_id)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_status ON dvr_recordings(status)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_keep ON dvr_recordings(keep_until)",
    "CREATE INDEX IF NOT EXISTS idx_tv_watchlist_added ON tv_watchlist_added_episodes(tvmaze_id, tvmaze_episode_id)",
    "CREATE INDEX IF NOT EXISTS idx_tv_episodes_tvmaze ON tv_episodes(tvmaze_id)",
    "CREATE INDEX IF NOT EXISTS idx_tv_episodes_airdate ON tv_episodes(airdate)",
};

// Fails on an older file whose episodes repeat an id; it is tried again at every open.
constexpr std::string_view BEST_EFFORT_INDEX
    = "CREATE UNIQUE INDEX IF NOT EXISTS idx_tv_episodes_tvmaze_ep_id ON tv_episodes(tvmaze_episode_id)";

// Joins the layout into one statement. For dvr_settings it gives CREATE TABLE IF NOT EXISTS
// dvr_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL). Names go in without quotes, so an
// entry in TABLES must be a name SQLite accepts bare.
std::string create_statement(const TableLayout& table)
{
    std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} (", table.name);
    bool first = true;
    for (const auto& column : table.columns) {
        sql += fmt::format("{}{} {}", first ? "" : ", ", column.name, column.declaration);
        first = false;
    }
    // SQLite wants table constraints after the last column definition, so they cannot be mixed
    // into the loop above.
    for (auto constraint : table.constraints)
        sql += fmt::format(", {}", constraint);
    sql += ")";
    return sql;
}

// ADD COLUMN cannot add a key or a UNIQUE column, nor NOT NULL without a
// default: an older table gets the column in the loosest form.
std::optional<std::string> addable_declaration(std::string_view declaration)
{
    std::string text(declaration);
    // No looser form would do for a key column, so the caller gets none and leaves the table
    // without it.
    if (text.find("PRIMARY KEY") != std::string::npos)
        return std::nullopt;
    // Each word is cut with its leading space, so no double space remains. INTEGER UNIQUE NOT NULL
    // becomes INTEGER, and TEXT NOT NULL DEFAULT 'scheduled' becomes TEXT DEFAULT 'scheduled': the
    // default survives.
    for (std::string_view word : { " NOT NULL", " UNIQUE" }) {
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word))
            text.erase(at, word.size());
    }
    return text;
}

Result<std::set<std::string>> existing_columns(sqlite3* handle, std::string_view table)
{
    auto statement = KEMRA_TRY(db::Statement::prepare(handle, fmt::format("PRAGMA table_info({})", table)));
    std::set<std::string> names;
    // Column 1 of table_info is the column's name. A failed step returns an error rather than a
    // shorter set, which would make the caller add columns that are already there.
    while (KEMRA_TRY(statement.step()))
        names.insert(statement.column_text(1));
    return names;
}

}

// The reference stays valid to the end of the program. The vector is filled during static
// initialization, so another file's static initializer must not rely on it.
const std::vector<TableLayout>& dvr_tables()
{
    return TABLES;
}

// Opens no transaction of its own. Unless the caller holds one, an error midway leaves the
// finished steps in the file, and the next run carries on from there.
Result<void> initialize_schema(sqlite3* handle)
{
    auto logger = log::logger("kemra::dvr");
    logger->debug("[DVR DB] initialize_schema starting...");
    // IF NOT EXISTS skips a table that is already there, even one with fewer columns; the next
    // loop makes up for that.
    for (const auto& table : TABLES)
        KEMRA_TRY(db::exec(handle, create_statement(table)));

    // A table created just above already has its full set of columns, so this pass changes only
    // tables from an older file.
    for (const auto& table : TABLES) {
        auto present = KEMRA_TRY(existing_columns(handle, table.name));
        for (const auto& column : table.columns) {
            if (present.contains(std::string(column.name)))
                continue;
            auto declaration = addable_declaration(column.declaration);
            if (!declaration) {
                logger->warn("[DVR DB] {} lacks its key column {}; left as it is", table.name, column.name);
                continue;
            }
            // Rows already in the table read the default in the new column, such as 60 for
            // start_padding_sec, or NULL where none is declared. SQLite can refuse a column, for
            // instance for a default in parentheses; that is only logged, and the remaining
            // columns are still tried.
            auto added = db::exec(handle, fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table.name, column.name, *declaration));
            if (!added)
                logger->warn("[DVR DB] Could not add column {}.{}: {}", table.name, column.name, added.error().message);
            else
                logger->info("[DVR DB] Added column {}.{}", table.name, column.name);
        }
    }

    // Must follow the column pass: on an older file a column such as keep_until may have been
    // added only there. If an indexed column is still absent, creating its index fails and so does
    // the whole call.
    for (auto index : INDEXES)
        KEMRA_TRY(db::exec(handle, index));
    // For an older table this index is what can bring back the uniqueness that addable_declaration
    // strips from tvmaze_episode_id. Several NULL ids do not clash, as SQLite treats NULLs in a
    // unique index as distinct. A failure here does not fail the call.
    if (auto unique = db::exec(handle, BEST_EFFORT_INDEX); !unique)
        logger->debug("[DVR DB] idx_tv_episodes_tvmaze_ep_id not created: {}", unique.error().message);

    logger->debug("[DVR DB] Schema initialized successfully");
    return {};
}

}
