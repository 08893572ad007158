import { isDesktopShell, log } from '../shell/index.js';
import { SqliteDatabase } from './database.js';
import { checkLibraryHealth, watchLibraryDamage } from './libraryDamage.js';
import { backfillChannelCategories, initSchema } from './migrations.js';
import { SqliteTable } from './table.js';

/** Table objects of the library: property, SQL table, key column. */
export const LIBRARY_TABLES = [
  ['channels', 'channels', 'stream_id'],
  ['categories', 'categories', 'category_id'],
  ['sourcesMeta', 'sourcesMeta', 'source_id'],
  ['prefs', 'prefs', 'key'],
  ['programs', 'programs', 'id'],
  ['epgChannels', 'epg_channels', 'id'],
  ['vodMovies', 'vodMovies', 'stream_id'],
  ['vodSeries', 'vodSeries', 'series_id'],
  ['vodEpisodes', 'vodEpisodes', 'id'],
  ['vodCategories', 'vodCategories', 'category_id'],
  ['vodMetadataOverrides', 'vod_metadata_overrides', 'override_key'],
  ['channelMetadata', 'channelMetadata', 'stream_id'],
  ['dvrSchedules', 'dvr_schedules', 'id'],
  ['dvrRecordings', 'dvr_recordings', 'id'],
  ['dvrSettings', 'dvr_settings', 'key'],
  ['watchlist', 'watchlist', 'id'],
  ['customGroups', 'custom_groups', 'group_id'],
  ['customGroupChannels', 'custom_group_channels', 'id'],
  ['epgChannelOverrides', 'epg_channel_overrides', 'stream_id'],
  ['epgProgramOverrides', 'epg_program_overrides', 'id'],
  ['vodHistory', 'vod_history', 'id'],
  ['episodeHistory', 'episode_history', 'id'],
  ['failoverGroups', 'failover_groups', 'group_id'],
  ['failoverGroupMembers', 'failover_group_members', 'id'],
  ['customPlaylists', 'custom_playlists', 'playlist_id'],
  ['playlistCategoryLinks', 'playlist_category_links', 'id'],
  ['playlistIndividualChannels', 'playlist_individual_channels', 'id'],
  ['categoryFolders', 'category_folders', 'folder_id'],
  ['appKv', 'app_kv', 'key'],
  ['teamChannelLinks', 'team_channel_links', 'id'],
  ['localEntries', 'local_entries', 'id'],
];

/**
 * The library database `kemra.db`: opened on first use, then migrated; every
 * table object and every statement of this object waits for the schema step.
 */
export class LibraryDatabase extends SqliteDatabase {
  #ready = null;

  /** The channel-category back-fill started after the schema step (settles, never fails). */
  linkBackfill = null;

  constructor(name = 'kemra', options = {}) {
    super(name, options);
    for (const [property, table, key] of LIBRARY_TABLES) {
      this[property] = new SqliteTable(table, key, () => this.dbPromise);
    }
  }

  get dbPromise() {
    this.#ready ??= super.dbPromise.then(async (handle) => {
      await initSchema(handle);
      this.linkBackfill = backfillChannelCategories(handle);
      return handle;
    });
    return this.#ready;
  }
}

/** The page's one library database. */
export const db = new LibraryDatabase('kemra');

/**
 * In the desktop shell the file is opened and migrated as soon as the page
 * starts, so the first view's query finds it ready or on its way. Callers still
 * see a failed open; this only records it. From then on every failure that
 * tells of the file's damage is reported. Settles once the open has.
 */
export async function openLibraryAtStart() {
  if (!isDesktopShell()) return;
  watchLibraryDamage();
  await db.dbPromise.catch((error) => {
    log.error(`[DB] Opening the library failed: ${error?.message ?? error}`).catch(() => {});
  });
}

/** The start's health check of the library file, in the desktop shell. */
export async function checkLibraryAtStart() {
  if (isDesktopShell()) await checkLibraryHealth();
}
