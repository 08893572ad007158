// What a backup file holds, as data: the file's format version, the order of
// its sections, and for each section read from a library table the pairs of
// file field and table column. The build reads the columns named here and the
// restore writes them; a key of a file never becomes part of a statement.

export const BACKUP_VERSION = 13;

/** The settings a backup holds when the store has none. */
export const EMPTY_SETTINGS = Object.freeze({ theme: 'solid-monochrome' });

/** The file's top-level fields, in the order written. */
export const SECTION_ORDER = [
  'version', 'timestamp', 'sources', 'settings', 'favorites', 'categoryPreferences', 'channelPreferences',
  'vodCategoryPreferences', 'vodMetadataOverrides', 'customGroups', 'watchlist', 'epgChannelOverrides',
  'epgProgramOverrides', 'dvrSchedules', 'dvrRecordings', 'dvrSettings', 'failoverGroups', 'vodHistory',
  'episodeHistory', 'userPrefs', 'stremioAddons', 'stremioWatchHistory', 'stremioLibrary', 'localLibrary',
  'customPlaylists', 'playlistCategoryLinks', 'playlistIndividualChannels', 'categoryFolders', 'vodFavorites',
  'vodPlaylists', 'vodPlaylistsProgress', 'teamChannelLinks', 'sportsFavorites', 'uiLayout',
];

/**
 * One field of a section. Options: `flag` (stored 1/0, written true/false),
 * `json` (stored as JSON text, written as its value), `fallback` (the value
 * a restore uses when the file has none: a value, or a function of the
 * entry and the restore's clock), `alsoFrom` (a second name the restore
 * accepts; sections with `acceptColumnNames` accept every column name),
 * `secretUrl` (an address the build leaves out when it carries credentials).
 */
const field = (name, column, options = {}) => ({ field: name, column, ...options });
const flag = (name, column, options = {}) => field(name, column, { flag: true, ...options });

const STORED_TRUE = (column) => `(${column} = 1 OR ${column} = 'true')`;
const STORED_FALSE = (column) => `(${column} = 0 OR ${column} = 'false')`;
const NOT_BLANK = (column) => `trim(${column}) <> ''`;

/**
 * Sections read from one table with a mapping. `where` and `order` are fixed
 * SQL of this file; `require` lists fields without which a restore drops
 * the entry.
 */
export const MAPPED_SECTIONS = {
  favorites: {
    table: 'channels',
    where: STORED_TRUE('is_favorite'),
    fields: [
      field('streamId', 'stream_id'),
      field('sourceId', 'source_id'),
      field('name', 'name'),
      field('favOrder', 'fav_order'),
    ],
  },
  categoryPreferences: {
    table: 'categories',
    where: [
      STORED_FALSE('enabled'),
      '(display_order IS NOT NULL AND display_order <> 0)',
      "(filter_words IS NOT NULL AND filter_words NOT IN ('', '[]', 'null'))",
      NOT_BLANK('alias'),
      NOT_BLANK('folder_id'),
    ].join(' OR '),
    fields: [
      field('categoryId', 'category_id'),
      field('sourceId', 'source_id'),
      field('name', 'category_name', { fallback: 'Unknown' }),
      flag('enabled', 'enabled'),
      field('displayOrder', 'display_order'),
      field('filterWords', 'filter_words', { json: true }),
      field('alias', 'alias'),
      field('folderId', 'folder_id', { alsoFrom: 'folder_id', fallback: null }),
    ],
  },
  channelPreferences: {
    table: 'channels',
    where: `${STORED_FALSE('enabled')} OR ${NOT_BLANK('alias')}`,
    fields: [
      field('streamId', 'stream_id'),
      field('sourceId', 'source_id'),
      field('name', 'name'),
      flag('enabled', 'enabled'),
      field('alias', 'alias'),
    ],
  },
  vodCategoryPreferences: {
    table: 'vodCategories',
    where: `${STORED_FALSE('enabled')} OR display_order IS NOT NULL`,
    fields: [
      field('categoryId', 'category_id'),
      field('sourceId', 'source_id'),
      field('name', 'name', { fallback: 'Unknown' }),
      field('type', 'type', { fallback: 'movie' }),
      flag('enabled', 'enabled'),
      field('displayOrder', 'display_order'),
    ],
  },
  vodMetadataOverrides: {
    table: 'vod_metadata_overrides',
    order: 'override_key',
    fields: [
      field('overrideKey', 'override_key'),
      field('mediaId', 'media_id'),
      field('mediaType', 'media_type'),
      field('title', 'title', { fallback: null }),
      field('year', 'year', { fallback: null }),
      field('poster', 'poster', { fallback: null }),
      field('plot', 'plot', { fallback: null }),
      field('tmdbId', 'tmdb_id', { fallback: null }),
      field('updatedAt', 'updated_at'),
    ],
  },
  watchlist: {
    table: 'watchlist',
    order: 'id',
    fields: [
      field('id', 'id'),
      field('programId', 'program_id'),
      field('channelId', 'channel_id'),
      field('channelName', 'channel_name'),
      field('programTitle', 'program_title'),
      field('description', 'description'),
      field('startTime', 'start_time'),
      field('endTime', 'end_time'),
      field('sourceId', 'source_id'),
      field('addedAt', 'added_at'),
      flag('reminderEnabled', 'reminder_enabled'),
      field('reminderMinutes', 'reminder_minutes'),
      flag('autoswitchEnabled', 'autoswitch_enabled'),
      field('autoswitchSecondsBefore', 'autoswitch_seconds_before'),
      flag('reminderShown', 'reminder_shown'),
      flag('autoswitchTriggered', 'autoswitch_triggered'),
    ],
  },
  epgChannelOverrides: {
    table: 'epg_channel_overrides',
    order: 'stream_id',
    acceptColumnNames: true,
    fields: [
      field('streamId', 'stream_id'),
      field('epgChannelId', 'epg_channel_id'),
      field('streamIcon', 'stream_icon'),
      field('logoBackground', 'logo_background'),
      field('logoPadding', 'logo_padding'),
      field('timeshiftHours', 'timeshift_hours'),
      field('epgSourceId', 'epg_source_id'),
      flag('matchByAlias', 'match_by_alias'),
    ],
  },
  epgProgramOverrides: {
    table: 'epg_program_overrides',
    order: 'id',
    acceptColumnNames: true,
    fields: [
      field('id', 'id'),
      field('streamId', 'stream_id'),
      field('title', 'title'),
      field('subtitle', 'subtitle'),
      field('description', 'description'),
      field('start', 'start'),
      field('end', 'end'),
      field('isDeleted', 'is_deleted'),
      field('isCustom', 'is_custom'),
    ],
  },
  dvrSchedules: {
    table: 'dvr_schedules',
    order: 'id',
    fields: [
      field('id', 'id'),
      field('sourceId', 'source_id'),
      field('channelId', 'channel_id'),
      field('channelName', 'channel_name'),
      field('programTitle', 'program_title'),
      field('scheduledStart', 'scheduled_start'),
      field('scheduledEnd', 'scheduled_end'),
      field('startPaddingSec', 'start_padding_sec'),
      field('endPaddingSec', 'end_padding_sec'),
      field('status', 'status'),
      field('seriesMatchTitle', 'series_match_title'),
      field('recurrence', 'recurrence'),
      field('createdAt', 'created_at'),
      field('startedAt', 'started_at'),
      field('streamUrl', 'stream_url', { secretUrl: true }),
    ],
  },
  dvrRecordings: {
    table: 'dvr_recordings',
    order: 'id',
    fields: [
      field('id', 'id'),
      field('scheduleId', 'schedule_id'),
      field('filePath', 'file_path'),
      field('filename', 'filename'),
      field('sizeBytes', 'size_bytes'),
      field('channelName', 'channel_name'),
      field('programTitle', 'program_title'),
      field('scheduledStart', 'scheduled_start'),
      field('scheduledEnd', 'scheduled_end'),
      field('actualStart', 'actual_start'),
      field('actualEnd', 'actual_end'),
      field('durationSec', 'duration_sec'),
      field('status', 'status'),
      field('errorMessage', 'error_message'),
      field('keepUntil', 'keep_until'),
      field('autoDeletePolicy', 'auto_delete_policy'),
      field('createdAt', 'created_at'),
      field('thumbnailPath', 'thumbnail_path'),
      field('progressSeconds', 'progress_seconds', { fallback: 0 }),
      field('lastWatchedAt', 'last_watched_at'),
    ],
  },
  vodHistory: {
    table: 'vod_history',
    order: 'id',
    fields: [
      field('id', 'id'),
      field('mediaId', 'media_id'),
      field('mediaType', 'media_type', {
        fallback: (entry) => (isPresent(entry.seasonNum) || isPresent(entry.episodeNum) ? 'series' : 'movie'),
      }),
      field('sourceId', 'source_id'),
      field('title', 'title'),
      field('watchedAt', 'watched_at'),
      field('progressSeconds', 'progress_seconds'),
      field('totalDuration', 'total_duration'),
      field('posterUrl', 'poster_url'),
      field('seasonNum', 'season_num'),
      field('episodeNum', 'episode_num'),
      field('episodeTitle', 'episode_title'),
    ],
  },
  episodeHistory: {
    table: 'episode_history',
    order: 'id',
    fields: [
      field('id', 'id'),
      field('episodeId', 'episode_id'),
      field('seriesId', 'series_id'),
      field('sourceId', 'source_id'),
      field('seasonNum', 'season_num'),
      field('episodeNum', 'episode_num'),
      field('title', 'title'),
      field('watchedAt', 'watched_at'),
      field('progressSeconds', 'progress_seconds'),
      field('totalDuration', 'total_duration'),
      field('completed', 'completed'),
    ],
  },
  categoryFolders: {
    table: 'category_folders',
    order: 'playlist_id, display_order, folder_id',
    fields: [
      field('folderId', 'folder_id'),
      field('playlistId', 'playlist_id'),
      field('name', 'name'),
      field('displayOrder', 'display_order'),
      field('createdAt', 'created_at'),
    ],
  },
  teamChannelLinks: {
    table: 'team_channel_links',
    order: 'id',
    require: ['leagueId', 'teamId', 'streamId'],
    fields: [
      field('id', 'id', { fallback: (entry) => `${entry.leagueId}:${entry.teamId}:${entry.streamId}` }),
      field('leagueId', 'league_id'),
      field('teamId', 'team_id'),
      field('streamId', 'stream_id'),
      field('channelName', 'channel_name', { fallback: '' }),
      field('sourceId', 'source_id'),
      field('priority', 'priority', { fallback: 0 }),
      field('auto', 'auto', { fallback: 0 }),
      field('confidence', 'confidence', { fallback: 1 }),
      field('updatedAt', 'updated_at', { fallback: (_entry, now) => now }),
    ],
  },
};

/** Sections that hold a table's rows as stored, under their column names. */
export const STORED_SECTIONS = {
  dvrSettings: 'dvr_settings',
  userPrefs: 'prefs',
  customPlaylists: 'custom_playlists',
  playlistCategoryLinks: 'playlist_category_links',
  playlistIndividualChannels: 'playlist_individual_channels',
};

/**
 * The tables a restore empties, in order, each with the name its failure
 * gives. Provider content goes with them: the next sync brings it back.
 */
export const CLEARED_TABLES = [
  ['customGroupChannels', 'custom_group_channels'],
  ['failoverGroupMembers', 'failover_group_members'],
  ['playlistIndividualChannels', 'playlist_individual_channels'],
  ['playlistCategoryLinks', 'playlist_category_links'],
  ['dvrRecordings', 'dvr_recordings'],
  ['dvrSchedules', 'dvr_schedules'],
  ['watchlist', 'watchlist'],
  ['epgChannelOverrides', 'epg_channel_overrides'],
  ['epgProgramOverrides', 'epg_program_overrides'],
  ['programs', 'programs'],
  ['channelMetadata', 'channelMetadata'],
  ['vodEpisodes', 'vodEpisodes'],
  ['customGroups', 'custom_groups'],
  ['failoverGroups', 'failover_groups'],
  ['customPlaylists', 'custom_playlists'],
  ['categoryFolders', 'category_folders'],
  ['vodSeries', 'vodSeries'],
  ['vodMovies', 'vodMovies'],
  ['vodCategories', 'vodCategories'],
  ['categories', 'categories'],
  ['channels', 'channels'],
  ['channelCategories', 'channel_categories'],
  ['sourcesMeta', 'sourcesMeta'],
  ['dvrSettings', 'dvr_settings'],
  ['vodMetadataOverrides', 'vod_metadata_overrides'],
  ['teamChannelLinks', 'team_channel_links'],
  ['vodHistory', 'vod_history'],
  ['episodeHistory', 'episode_history'],
  ['prefs', 'prefs'],
  ['epgChannels', 'epg_channels'],
];

/** Page values kept in local storage that a backup carries as they are. */
export const UI_LAYOUT_KEYS = Object.freeze([
  'kemra:pinnedCategories', 'kemra:expandedSources', 'kemra:expandedPlaylists', 'widgetOrder',
  'customGroupWidgetIds', 'sportsOverlayWidget', 'recentOverlayWidget', 'favoritesOverlayWidget',
  'whatsNextOverlayWidget', 'guidePreviewWidth', 'guidePreviewHeight', 'epgChannelColumnWidth',
  'showFavPlaylistName', 'showRecentPlaylistName', 'showWatchlistPlaylistName', 'showCustomPlaylistName',
  'kemra:pinnedFolders', 'sportsLiveSidebarWidget', 'sportsPreviewHeight', 'multiviewEngineMode',
  'showCategorySourceName', 'kemra_app_icon', 'kemra.local.hide_unavailable',
]);

/** Where the stores of other features keep what a backup carries. */
export const STORE_KEYS = Object.freeze({
  stremioAddons: 'stremio-addons',
  stremioWatchHistory: 'stremio-watch-history',
  stremioLibrary: 'stremio-library',
  localFolders: 'kemra.library.local.folders.v1',
  vodFavorites: 'vod-favorites',
  vodPlaylists: 'vod-playlists-store',
  vodPlaylistsProgress: 'vod-playlists-progress',
  sportsFavorites: 'sports-favorites',
});

/**
 * Settings a restore never takes from a file: a shared file must not swap the
 * updater's signing key, and a backup folder is reachable only once it was
 * chosen in a folder dialog on this machine, so a folder named by the file
 * would leave the timed backups failing.
 */
export const SETTINGS_NEVER_IMPORTED = Object.freeze(['updatePublicKey', 'autoBackupDirectory']);

export function isPresent(value) {
  return value !== undefined && value !== null;
}
