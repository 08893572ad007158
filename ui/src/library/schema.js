// The library tables as the page creates them. Columns are in table order;
// columns that the schema step adds after the CREATE (so that every file has
// them) are not listed here but in the migrations.

const t = (columns, indexes = [], constraints = []) => ({ columns, indexes, constraints });

export const TABLES = {
  channels: t(
    [
      ['stream_id', 'TEXT PRIMARY KEY'],
      ['source_id', 'TEXT'],
      ['category_ids', 'TEXT'],
      ['name', 'TEXT'],
      ['channel_num', 'INTEGER'],
      ['is_favorite', 'BOOLEAN'],
      ['enabled', 'BOOLEAN'],
      ['num', 'INTEGER'],
      ['provider_order', 'INTEGER'],
      ['stream_type', 'TEXT'],
      ['stream_icon', 'TEXT'],
      ['epg_channel_id', 'TEXT'],
      ['added', 'TEXT'],
      ['custom_sid', 'TEXT'],
      ['tv_archive', 'INTEGER'],
      ['tv_archive_duration', 'INTEGER'],
      ['direct_source', 'TEXT'],
      ['direct_url', 'TEXT'],
      ['xmltv_id', 'TEXT'],
      ['series_no', 'INTEGER'],
      ['live', 'INTEGER'],
      ['is_adult', 'BOOLEAN'],
      ['alias', 'TEXT'],
      ['xtream_stream_id', 'TEXT'],
      ['catchup_type', 'TEXT'],
      ['catchup_source', 'TEXT'],
      ['catchup_days', 'INTEGER'],
    ],
    [
      ['idx_channels_source', 'source_id'],
      ['idx_channels_name', 'name COLLATE NOCASE'],
      ['idx_channels_epg', 'epg_channel_id'],
    ],
  ),
  channel_categories: t(
    [
      ['stream_id', 'TEXT NOT NULL'],
      ['source_id', 'TEXT NOT NULL'],
      ['category_id', 'TEXT NOT NULL'],
    ],
    [['idx_channel_categories_lookup', 'source_id, category_id']],
    ['PRIMARY KEY (stream_id, category_id)'],
  ),
  categories: t(
    [
      ['category_id', 'TEXT PRIMARY KEY'],
      ['source_id', 'TEXT'],
      ['category_name', 'TEXT'],
      ['parent_id', 'INTEGER'],
      ['enabled', 'BOOLEAN'],
      ['display_order', 'INTEGER'],
      ['channel_count', 'INTEGER'],
      ['filter_words', 'TEXT'],
      ['alias', 'TEXT'],
    ],
    [['idx_categories_source', 'source_id']],
  ),
  sourcesMeta: t([
    ['source_id', 'TEXT PRIMARY KEY'],
    ['epg_url', 'TEXT'],
    ['last_synced', 'TEXT'],
    ['vod_last_synced', 'TEXT'],
    ['channel_count', 'INTEGER'],
    ['category_count', 'INTEGER'],
    ['vod_movie_count', 'INTEGER'],
    ['vod_series_count', 'INTEGER'],
    ['expiry_date', 'TEXT'],
    ['active_cons', 'TEXT'],
    ['max_connections', 'TEXT'],
    ['error', 'TEXT'],
    ['display_order', 'INTEGER'],
    ['epg_timeshift_hours', 'REAL DEFAULT 0'],
  ]),
  prefs: t([
    ['key', 'TEXT PRIMARY KEY'],
    ['value', 'TEXT'],
  ]),
  app_kv: t([
    ['key', 'TEXT PRIMARY KEY'],
    ['value', 'TEXT'],
  ]),
  vod_metadata_overrides: t([
    ['override_key', 'TEXT PRIMARY KEY'],
    ['media_id', 'TEXT NOT NULL'],
    ['media_type', 'TEXT NOT NULL'],
    ['title', 'TEXT'],
    ['year', 'TEXT'],
    ['poster', 'TEXT'],
    ['plot', 'TEXT'],
    ['tmdb_id', 'INTEGER'],
    ['updated_at', 'INTEGER NOT NULL'],
  ]),
  team_channel_links: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['league_id', 'TEXT'],
      ['team_id', 'TEXT'],
      ['stream_id', 'TEXT'],
      ['channel_name', 'TEXT'],
      ['source_id', 'TEXT'],
      ['auto', 'INTEGER'],
      ['confidence', 'REAL'],
      ['updated_at', 'INTEGER'],
    ],
    [
      ['idx_team_channel_links_league', 'league_id'],
      ['idx_team_channel_links_stream', 'stream_id'],
    ],
  ),
  local_entries: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['path', 'TEXT NOT NULL'],
      ['filename', 'TEXT NOT NULL'],
      ['title', 'TEXT NOT NULL'],
      ['year', 'INTEGER'],
      ['type', 'TEXT NOT NULL'],
      ['resolution', 'TEXT'],
      ['rating', 'REAL'],
      ['runtime', 'INTEGER'],
      ['poster', 'TEXT'],
      ['backdrop', 'TEXT'],
      ['logo', 'TEXT'],
      ['overview', 'TEXT'],
      ['tmdbId', 'INTEGER'],
      ['imdbId', 'TEXT'],
      ['season', 'INTEGER'],
      ['episode', 'INTEGER'],
      ['addedAt', 'INTEGER NOT NULL'],
      ['needsReview', 'INTEGER'],
      ['source', 'TEXT'],
      ['localArt', 'TEXT'],
    ],
    [
      ['idx_local_entries_path', 'path'],
      ['idx_local_entries_title', 'title COLLATE NOCASE'],
    ],
  ),
  programs: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['stream_id', 'TEXT'],
      ['title', 'TEXT'],
      ['subtitle', 'TEXT'],
      ['description', 'TEXT'],
      ['start', 'TEXT'],
      ['end', 'TEXT'],
      ['source_id', 'TEXT'],
    ],
    [
      ['idx_programs_stream', 'stream_id'],
      ['idx_programs_time', 'start, "end"'],
      ['idx_programs_source', 'source_id'],
      ['idx_programs_title', 'title COLLATE NOCASE'],
    ],
  ),
  epg_channels: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['display_name', 'TEXT'],
      ['icon_url', 'TEXT'],
      ['source_id', 'TEXT'],
    ],
    [
      ['idx_epg_channels_source', 'source_id'],
      ['idx_epg_channels_name', 'display_name COLLATE NOCASE'],
    ],
  ),
  vodMovies: t(
    [
      ['stream_id', 'TEXT PRIMARY KEY'],
      ['source_id', 'TEXT'],
      ['category_ids', 'TEXT'],
      ['name', 'TEXT'],
      ['tmdb_id', 'INTEGER'],
      ['added', 'TEXT'],
      ['popularity', 'REAL'],
      ['backdrop_path', 'TEXT'],
      ['imdb_id', 'TEXT'],
      ['match_attempted', 'TEXT'],
      ['container_extension', 'TEXT'],
      ['rating', 'REAL'],
      ['director', 'TEXT'],
      ['year', 'TEXT'],
      ['cast', 'TEXT'],
      ['plot', 'TEXT'],
      ['genre', 'TEXT'],
      ['duration_secs', 'INTEGER'],
      ['duration', 'TEXT'],
      ['stream_icon', 'TEXT'],
      ['direct_url', 'TEXT'],
      ['release_date', 'TEXT'],
      ['title', 'TEXT'],
      ['youtube_trailer', 'TEXT'],
    ],
    [
      ['idx_vodMovies_source', 'source_id'],
      ['idx_vodMovies_category', 'category_ids'],
      ['idx_vodMovies_name', 'name'],
      ['idx_vodMovies_tmdb_id', 'tmdb_id'],
      ['idx_vodMovies_popularity', 'popularity DESC'],
      ['idx_vodMovies_source_category', 'source_id, category_ids'],
    ],
  ),
  vodSeries: t(
    [
      ['series_id', 'TEXT PRIMARY KEY'],
      ['source_id', 'TEXT'],
      ['category_ids', 'TEXT'],
      ['name', 'TEXT'],
      ['tmdb_id', 'INTEGER'],
      ['added', 'TEXT'],
      ['popularity', 'REAL'],
      ['backdrop_path', 'TEXT'],
      ['imdb_id', 'TEXT'],
      ['match_attempted', 'TEXT'],
      ['_stalker_category', 'TEXT'],
      ['cover', 'TEXT'],
      ['plot', 'TEXT'],
      ['cast', 'TEXT'],
      ['director', 'TEXT'],
      ['genre', 'TEXT'],
      ['releaseDate', 'TEXT'],
      ['rating', 'TEXT'],
      ['youtube_trailer', 'TEXT'],
      ['episode_run_time', 'TEXT'],
      ['title', 'TEXT'],
      ['last_modified', 'TEXT'],
      ['year', 'TEXT'],
      ['stream_type', 'TEXT'],
      ['stream_icon', 'TEXT'],
      ['direct_url', 'TEXT'],
      ['rating_5based', 'REAL'],
      ['category_id', 'TEXT'],
      ['_stalker_raw_id', 'TEXT'],
    ],
    [
      ['idx_vodSeries_source', 'source_id'],
      ['idx_vodSeries_category', 'category_ids'],
      ['idx_vodSeries_name', 'name'],
      ['idx_vodSeries_tmdb_id', 'tmdb_id'],
      ['idx_vodSeries_popularity', 'popularity DESC'],
    ],
  ),
  vodEpisodes: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['series_id', 'TEXT'],
      ['season_num', 'INTEGER'],
      ['episode_num', 'INTEGER'],
      ['title', 'TEXT'],
      ['container_extension', 'TEXT'],
      ['info', 'TEXT'],
      ['custom_sid', 'TEXT'],
      ['added', 'TEXT'],
      ['direct_url', 'TEXT'],
      ['plot', 'TEXT'],
      ['duration', 'INTEGER'],
    ],
    [['idx_episodes_series', 'series_id']],
  ),
  vodCategories: t([
    ['category_id', 'TEXT PRIMARY KEY'],
    ['source_id', 'TEXT'],
    ['name', 'TEXT'],
    ['type', 'TEXT'],
  ]),
  channelMetadata: t(
    [
      ['stream_id', 'TEXT PRIMARY KEY'],
      ['source_id', 'TEXT NOT NULL'],
      ['resolution_width', 'INTEGER'],
      ['resolution_height', 'INTEGER'],
      ['fps', 'REAL'],
      ['audio_channels', 'TEXT'],
      ['quality_label', 'TEXT'],
      ['video_bitrate_kbps', 'INTEGER'],
      ['audio_bitrate_kbps', 'INTEGER'],
      ['bitrate_kbps', 'INTEGER'],
      ['last_updated', 'TEXT'],
    ],
    [['idx_metadata_source', 'source_id']],
  ),
  watchlist: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['program_id', 'TEXT NOT NULL'],
      ['channel_id', 'TEXT NOT NULL'],
      ['channel_name', 'TEXT NOT NULL'],
      ['program_title', 'TEXT NOT NULL'],
      ['description', 'TEXT'],
      ['start_time', 'INTEGER NOT NULL'],
      ['end_time', 'INTEGER NOT NULL'],
      ['source_id', 'TEXT NOT NULL'],
      ['added_at', 'INTEGER NOT NULL'],
      ['reminder_enabled', 'BOOLEAN DEFAULT 1'],
      ['reminder_minutes', 'INTEGER DEFAULT 0'],
      ['autoswitch_enabled', 'BOOLEAN DEFAULT 0'],
      ['autoswitch_seconds_before', 'INTEGER DEFAULT 0'],
      ['reminder_shown', 'BOOLEAN DEFAULT 0'],
      ['autoswitch_triggered', 'BOOLEAN DEFAULT 0'],
    ],
    [
      ['idx_watchlist_channel', 'channel_id'],
      ['idx_watchlist_time', 'start_time, end_time'],
      ['idx_watchlist_source', 'source_id'],
    ],
  ),
  custom_groups: t(
    [
      ['group_id', 'TEXT PRIMARY KEY'],
      ['name', 'TEXT NOT NULL'],
      ['display_order', 'INTEGER'],
      ['created_at', 'INTEGER'],
    ],
    [['idx_custom_groups_order', 'display_order']],
  ),
  custom_group_channels: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['group_id', 'TEXT NOT NULL'],
      ['stream_id', 'TEXT NOT NULL'],
      ['display_order', 'INTEGER'],
      ['added_at', 'INTEGER'],
    ],
    [
      ['idx_custom_group_channels_group', 'group_id'],
      ['idx_custom_group_channels_stream', 'stream_id'],
      ['idx_custom_group_channels_order', 'group_id, display_order'],
    ],
  ),
  failover_groups: t([
    ['group_id', 'TEXT PRIMARY KEY'],
    ['name', 'TEXT NOT NULL'],
    ['created_at', 'INTEGER NOT NULL'],
  ]),
  failover_group_members: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['group_id', 'TEXT NOT NULL'],
      ['stream_id', 'TEXT NOT NULL UNIQUE'],
      ['priority', 'INTEGER NOT NULL DEFAULT 0'],
    ],
    [
      ['idx_failover_members_group', 'group_id, priority'],
      ['idx_failover_members_stream', 'stream_id'],
    ],
  ),
  custom_playlists: t(
    [
      ['playlist_id', 'TEXT PRIMARY KEY'],
      ['name', 'TEXT NOT NULL'],
      ['display_order', 'INTEGER DEFAULT 0'],
      ['created_at', 'INTEGER NOT NULL'],
    ],
    [['idx_custom_playlists_order', 'display_order']],
  ),
  playlist_category_links: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['playlist_id', 'TEXT NOT NULL'],
      ['source_id', 'TEXT NOT NULL'],
      ['category_id', 'TEXT NOT NULL'],
      ['custom_name', 'TEXT'],
      ['display_order', 'INTEGER DEFAULT 0'],
      ['added_at', 'INTEGER NOT NULL'],
    ],
    [
      ['idx_playlist_category_links_playlist', 'playlist_id'],
      ['idx_playlist_category_links_order', 'playlist_id, display_order'],
    ],
  ),
  playlist_individual_channels: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['playlist_id', 'TEXT NOT NULL'],
      ['stream_id', 'TEXT NOT NULL'],
      ['parent_category_id', 'TEXT'],
      ['display_order', 'INTEGER DEFAULT 0'],
      ['added_at', 'INTEGER NOT NULL'],
    ],
    [
      ['idx_playlist_individual_channels_playlist', 'playlist_id'],
      ['idx_playlist_individual_channels_unique', 'playlist_id, stream_id', 'UNIQUE'],
    ],
  ),
  category_folders: t(
    [
      ['folder_id', 'TEXT PRIMARY KEY'],
      ['playlist_id', 'TEXT NOT NULL'],
      ['name', 'TEXT NOT NULL'],
      ['display_order', 'INTEGER DEFAULT 0'],
      ['created_at', 'INTEGER NOT NULL'],
    ],
    [['idx_category_folders_playlist', 'playlist_id']],
  ),
  epg_channel_overrides: t(
    [
      ['stream_id', 'TEXT PRIMARY KEY'],
      ['epg_channel_id', 'TEXT'],
      ['stream_icon', 'TEXT'],
      ['logo_background', 'TEXT'],
      ['logo_padding', 'TEXT'],
      ['timeshift_hours', 'REAL'],
      ['epg_source_id', 'TEXT'],
      ['match_by_alias', 'INTEGER'],
    ],
    [['idx_epg_overrides_pin', 'epg_source_id']],
  ),
  epg_program_overrides: t(
    [
      ['id', 'TEXT PRIMARY KEY'],
      ['stream_id', 'TEXT NOT NULL'],
      ['title', 'TEXT'],
      ['subtitle', 'TEXT'],
      ['description', 'TEXT'],
      ['start', 'TEXT'],
      ['end', 'TEXT'],
      ['is_deleted', 'INTEGER DEFAULT 0'],
      ['is_custom', 'INTEGER DEFAULT 0'],
    ],
    [
      ['idx_epg_prog_override_stream', 'stream_id'],
      ['idx_epg_prog_override_custom', 'stream_id, is_custom'],
    ],
  ),
  vod_history: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['media_id', 'TEXT NOT NULL'],
      ['media_type', "TEXT NOT NULL CHECK(media_type IN ('movie', 'series'))"],
      ['source_id', 'TEXT NOT NULL'],
      ['title', 'TEXT NOT NULL'],
      ['watched_at', 'INTEGER NOT NULL'],
      ['progress_seconds', 'INTEGER'],
      ['total_duration', 'INTEGER'],
      ['poster_url', 'TEXT'],
      ['season_num', 'INTEGER'],
      ['episode_num', 'INTEGER'],
      ['episode_title', 'TEXT'],
    ],
    [
      ['idx_vod_history_watched_at', 'watched_at DESC'],
      ['idx_vod_history_media', 'media_id, media_type'],
      ['idx_vod_history_source', 'source_id'],
    ],
  ),
  episode_history: t(
    [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['episode_id', 'TEXT NOT NULL UNIQUE'],
      ['series_id', 'TEXT NOT NULL'],
      ['source_id', 'TEXT NOT NULL'],
      ['season_num', 'INTEGER NOT NULL'],
      ['episode_num', 'INTEGER NOT NULL'],
      ['title', 'TEXT'],
      ['watched_at', 'INTEGER NOT NULL'],
      ['progress_seconds', 'INTEGER'],
      ['total_duration', 'INTEGER'],
      ['completed', 'INTEGER DEFAULT 0'],
    ],
    [
      ['idx_episode_history_series', 'series_id'],
      ['idx_episode_history_episode', 'episode_id'],
      ['idx_episode_history_watched', 'watched_at DESC'],
    ],
  ),
};

/** CREATE TABLE IF NOT EXISTS for a page table, optionally under another name. */
export function createTableSql(table, as = table) {
  const { columns, constraints } = TABLES[table];
  const parts = [...columns.map(([name, decl]) => `"${name}" ${decl}`), ...constraints];
  return `CREATE TABLE IF NOT EXISTS "${as}" (${parts.join(', ')})`;
}

export function indexSql(table) {
  return TABLES[table].indexes.map(
    ([name, columns, unique]) =>
      `CREATE ${unique ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS ${name} ON "${table}"(${columns})`,
  );
}

export const VIEW_NAMES = ['programs_effective', 'channels_effective'];

const SHIFT_HOURS = 'IFNULL(sm.epg_timeshift_hours, 0) + IFNULL(co.timeshift_hours, 0)';

// An override's own time wins and is never shifted; without a shift the stored
// text is shown as it is; otherwise it moves by the shift in whole minutes
// (truncated toward zero) and is rendered with whole seconds and a "Z".
export const shiftedProgramTime = (column) => `CASE
      WHEN o."${column}" IS NOT NULL THEN o."${column}"
      WHEN (${SHIFT_HOURS}) = 0 THEN p."${column}"
      ELSE strftime('%Y-%m-%dT%H:%M:%SZ', p."${column}",
                    CAST((${SHIFT_HOURS}) * 60 AS INTEGER) || ' minutes')
    END`;

export const VIEWS = {
  programs_effective: `CREATE VIEW programs_effective AS
  SELECT p.id AS id, p.stream_id AS stream_id,
    COALESCE(o.title, p.title) AS title,
    COALESCE(o.subtitle, p.subtitle) AS subtitle,
    COALESCE(o.description, p.description) AS description,
    ${shiftedProgramTime('start')} AS start,
    ${shiftedProgramTime('end')} AS "end",
    p.start AS raw_start, p.source_id AS source_id, 0 AS is_custom
  FROM programs p
  LEFT JOIN sourcesMeta sm ON sm.source_id = p.source_id
  LEFT JOIN epg_channel_overrides co ON co.stream_id = p.stream_id
  LEFT JOIN epg_program_overrides o ON o.id = p.id AND o.is_custom = 0
  WHERE COALESCE(o.is_deleted, 0) = 0
  UNION ALL
  SELECT id, stream_id, title, subtitle, description, start, "end",
    NULL AS raw_start, '' AS source_id, 1 AS is_custom
  FROM epg_program_overrides
  WHERE is_custom = 1 AND is_deleted = 0`,
  channels_effective: `CREATE VIEW channels_effective AS
  SELECT c.stream_id AS stream_id, c.source_id AS source_id, c.name AS name,
    COALESCE(o.stream_icon, c.stream_icon) AS stream_icon,
    o.logo_background AS logo_background, o.logo_padding AS logo_padding,
    COALESCE(o.epg_channel_id, c.epg_channel_id) AS epg_channel_id,
    c.channel_num AS channel_num, c.is_favorite AS is_favorite, c.enabled AS enabled,
    c.category_ids AS category_ids, c.tv_archive AS tv_archive,
    c.tv_archive_duration AS tv_archive_duration, c.direct_source AS direct_source,
    c.direct_url AS direct_url, c.added AS added, c.xtream_stream_id AS xtream_stream_id
  FROM channels c
  LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id`,
};
