// Removing a source's data, clearing the whole cache, and keeping the user's
// customisations across it.

import { normalizeRow } from '../conversions.js';
import { dbDebugLog } from '../debugLog.js';
import {
  CATEGORY_RESTORE,
  CHANNEL_RESTORE,
  VOD_CATEGORY_RESTORE,
  keepWaitingSql,
  restoreCountSql,
  restoreUpdateSql,
} from './restoreSql.js';

export const CUSTOMIZATIONS_BACKUP_KEY = 'clear_cache_user_customizations_backup';

/**
 * The live data of one source, each statement with the source id as $1.
 * Recordings go with their schedule; a recording without one stays.
 */
export const SOURCE_LIVE_CLEANUP = [
  'DELETE FROM dvr_recordings WHERE schedule_id IN (SELECT id FROM dvr_schedules WHERE source_id = $1)',
  'DELETE FROM dvr_schedules WHERE source_id = $1',
  'DELETE FROM channels WHERE source_id = $1',
  'DELETE FROM channel_categories WHERE source_id = $1',
  'DELETE FROM categories WHERE source_id = $1',
  'DELETE FROM sourcesMeta WHERE source_id = $1',
  'DELETE FROM programs WHERE source_id = $1',
];
const SOURCE_LIVE_TABLES = ['dvr_recordings', 'dvr_schedules', 'channels', 'categories', 'sourcesMeta', 'programs'];

/**
 * The on-demand data of one source. Episodes are found through the series
 * while those still exist, in one statement whatever their number.
 */
export const SOURCE_VOD_CLEANUP = [
  'DELETE FROM vodEpisodes WHERE series_id IN (SELECT series_id FROM vodSeries WHERE source_id = $1)',
  'DELETE FROM vodMovies WHERE source_id = $1',
  'DELETE FROM vodSeries WHERE source_id = $1',
  'DELETE FROM vodCategories WHERE source_id = $1',
];
const SOURCE_VOD_TABLES = ['vodMovies', 'vodSeries', 'vodEpisodes', 'vodCategories'];

// The cache, as a clear empties it. The DVR tables are not cache: they point
// at the user's recordings on disk.
const CACHE_TABLES = [
  'programs',
  'channels',
  'categories',
  'sourcesMeta',
  'epg_channels',
  'vodEpisodes',
  'vodMovies',
  'vodSeries',
  'vodCategories',
];

/** Each kind of customised row: its backup list, table, key and what it keeps. */
const CUSTOMIZED = [
  {
    list: 'categories',
    restore: CATEGORY_RESTORE,
    sql:
      'SELECT category_id, enabled, alias, display_order, filter_words, folder_id FROM categories WHERE ' +
      "(enabled = 0 OR enabled = 'false' OR alias IS NOT NULL OR display_order IS NOT NULL " +
      'OR filter_words IS NOT NULL OR folder_id IS NOT NULL)',
  },
  {
    list: 'channels',
    restore: CHANNEL_RESTORE,
    sql:
      'SELECT stream_id, enabled, is_favorite, alias, fav_order, display_order FROM channels WHERE ' +
      "(enabled = 0 OR enabled = 'false' OR is_favorite = 1 OR is_favorite = 'true' OR alias IS NOT NULL " +
      'OR display_order IS NOT NULL OR fav_order IS NOT NULL)',
  },
  {
    list: 'vodCategories',
    restore: VOD_CATEGORY_RESTORE,
    sql:
      'SELECT category_id, enabled, display_order FROM vodCategories WHERE ' +
      "(enabled = 0 OR enabled = 'false' OR display_order IS NOT NULL)",
  },
];

function parseBackup(text) {
  if (typeof text !== 'string' || text === '') return null;
  const value = JSON.parse(text);
  return value !== null && typeof value === 'object' ? value : null;
}

const listOf = (backup, name) => (Array.isArray(backup?.[name]) ? backup[name] : []);

export function createMaintenance(ctx) {
  const { db, unit } = ctx;

  const readBackup = async () => {
    const rows = await db.query('SELECT value FROM prefs WHERE key = ?', [CUSTOMIZATIONS_BACKUP_KEY]);
    return parseBackup(rows[0]?.value);
  };

  const writeBackup = (backup) =>
    db.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES (?, ?)', [
      CUSTOMIZATIONS_BACKUP_KEY,
      JSON.stringify(backup),
    ]);

  /**
   * Saves the customised rows. Entries of an earlier backup that are not back
   * yet stay: a second clear before the re-sync must not lose them.
   */
  async function saveCustomizations(announce) {
    const earlier = await readBackup().catch(() => null);
    const backup = {};
    for (const { list, restore, sql } of CUSTOMIZED) {
      const key = restore.keyColumn;
      const merged = new Map(listOf(earlier, list).map((entry) => [entry?.[key], entry]));
      for (const row of await db.query(sql)) {
        merged.set(row[key], normalizeRow(row, restore.table));
      }
      backup[list] = [...merged.values()];
    }
    await writeBackup(backup);
    announce('prefs', 'update');
  }

  /**
   * Writes back the saved customisations of rows that exist again, inside
   * SQLite: the backup may hold tens of thousands of entries and none of them
   * needs to reach the page. Entries whose row is not back yet stay saved.
   */
  async function applyCustomizations(announce) {
    const stored = await db.query('SELECT 1 AS found FROM prefs WHERE key = ?', [CUSTOMIZATIONS_BACKUP_KEY]);
    if (stored.length === 0) return;
    let applied = 0;
    let remaining = 0;
    for (const { list, restore } of CUSTOMIZED) {
      const [counts] = await db.query(restoreCountSql(list, restore), [CUSTOMIZATIONS_BACKUP_KEY]);
      const back = Number(counts?.back ?? 0);
      if (back > 0) {
        await db.execute(restoreUpdateSql(list, restore), [CUSTOMIZATIONS_BACKUP_KEY]);
        announce(restore.table, 'update');
      }
      applied += back;
      remaining += Number(counts?.waiting ?? 0);
    }
    if (remaining === 0) {
      await db.execute('DELETE FROM prefs WHERE key = ?', [CUSTOMIZATIONS_BACKUP_KEY]);
      announce('prefs', 'delete');
    } else if (applied > 0) {
      await db.execute(keepWaitingSql(CUSTOMIZED), [CUSTOMIZATIONS_BACKUP_KEY]);
      announce('prefs', 'update');
    }
  }

  const quietly = (what) => (error) => {
    dbDebugLog(() => `${what} failed: ${error?.message ?? error}`, 'DB');
  };

  return {
    clearSourceData(sourceId) {
      return unit(async (announce) => {
        for (const sql of SOURCE_LIVE_CLEANUP) await db.execute(sql, [sourceId]);
        for (const table of SOURCE_LIVE_TABLES) announce(table, 'delete');
      });
    },

    clearVodData(sourceId) {
      return unit(async (announce) => {
        for (const sql of SOURCE_VOD_CLEANUP) await db.execute(sql, [sourceId]);
        for (const table of SOURCE_VOD_TABLES) announce(table, 'delete');
      });
    },

    /**
     * Empties the cache, keeping the customisations in a backup first; when
     * the backup cannot be written nothing is cleared. The re-sync that
     * follows restores them.
     */
    async clearAllCachedData() {
      await unit(async (announce) => {
        await saveCustomizations(announce);
        for (const table of CACHE_TABLES) {
          await db.execute(`DELETE FROM ${table}`);
          if (table === 'channels') await db.execute('DELETE FROM channel_categories');
          announce(table, 'clear');
        }
      });
      // Giving the space back is housekeeping: the clear itself is done.
      try {
        await db.checkpoint('TRUNCATE');
        await db.execute('VACUUM');
      } catch (error) {
        quietly('compacting the library after the cache clear')(error);
      }
    },

    backupUserCustomizations() {
      return unit(saveCustomizations).catch(quietly('backing up the customisations'));
    },

    restoreUserCustomizations() {
      return unit(applyCustomizations).catch(quietly('restoring the customisations'));
    },
  };
}
