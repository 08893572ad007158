// The schema step run on every open of kemra.db: it brings a file of any older
// layout to the current one and can run again on a current file without harm.
// Statements that can fail on some file are guarded (their failure ignored);
// a failure of an unguarded CREATE or of the version read or write fails the open.

import { CATEGORY_LIST } from './categoryMap.js';
import { dbDebugLog } from './debugLog.js';
import { DVR_TABLES, DVR_TABLE_NAMES, addableDeclaration, dvrCreateTableSql, dvrIndexSql } from './dvrTables.js';
import { dbEvents } from './events.js';
import { runGatedSteps } from './gatedSteps.js';
import { VIEWS, VIEW_NAMES } from './schema.js';
import {
  COLUMNS_ADDED_ON_OPEN,
  LEFTOVER_TABLES,
  addColumn,
  addColumns,
  columnsOf,
  createIndexes,
  createTable,
  createWithIndexes,
  dropViews,
  dvrRebuild,
  guarded,
  rebuildTable,
  settleLeftover,
} from './schemaOps.js';

export { SCHEMA_VERSION } from './gatedSteps.js';

const SCHEMA_PRAGMAS = [
  'PRAGMA journal_mode = WAL;',
  'PRAGMA synchronous = NORMAL;',
  'PRAGMA temp_store = MEMORY;',
  'PRAGMA cache_size = -64000;',
];

async function hasForeignKeys(h, table) {
  const rows = await h.select('SELECT COUNT(*) AS count FROM pragma_foreign_key_list($1)', [table]);
  return Number(rows?.[0]?.count ?? 0) > 0;
}

/**
 * The DVR tables in their one layout: created when missing, missing columns
 * added, and a table that still declares foreign keys rebuilt without them.
 */
export async function ensureDvrTables(h) {
  for (const table of DVR_TABLE_NAMES) {
    await h.execute(dvrCreateTableSql(table));
    const have = new Set((await columnsOf(h, table)).map((name) => name.toLowerCase()));
    for (const [column, declaration] of DVR_TABLES[table].columns) {
      const addable = addableDeclaration(declaration);
      if (!have.has(column.toLowerCase()) && addable) await addColumn(h, table, column, addable);
    }
  }
  // Children before parents, for the same reason as in the gated rebuild.
  for (const table of ['dvr_recordings', 'dvr_schedules', 'dvr_settings']) {
    if (await hasForeignKeys(h, table)) {
      await dropViews(h);
      await rebuildTable(h, dvrRebuild(table));
    }
  }
  for (const table of DVR_TABLE_NAMES) {
    for (const sql of dvrIndexSql(table)) await h.execute(sql);
  }
}

async function createTables(h) {
  for (const table of [
    'categories',
    'sourcesMeta',
    'prefs',
    'app_kv',
    'vod_metadata_overrides',
    'team_channel_links',
    'local_entries',
  ]) {
    await createTable(h, table);
    if (table === 'categories') await createIndexes(h, table);
  }
  await addColumns(h, [
    ['local_entries', 'metadataLocked', 'INTEGER'],
    ['local_entries', 'reviewSkipped', 'INTEGER'],
    ['local_entries', 'unavailable', 'INTEGER'],
  ]);
  await createIndexes(h, 'local_entries');
  await createIndexes(h, 'team_channel_links');
  for (const table of [
    'programs',
    'epg_channels',
    'vodMovies',
    'vodSeries',
    'vodEpisodes',
    'vodCategories',
    'channelMetadata',
  ]) {
    await createWithIndexes(h, table);
  }
  await ensureDvrTables(h);
  for (const table of [
    'watchlist',
    'custom_groups',
    'custom_group_channels',
    'failover_groups',
    'failover_group_members',
    'custom_playlists',
    'playlist_category_links',
    'playlist_individual_channels',
    'category_folders',
  ]) {
    await createWithIndexes(h, table);
  }
}

async function removeOrphans(h) {
  await guarded(() =>
    h.execute(
      'DELETE FROM failover_group_members WHERE group_id NOT IN (SELECT group_id FROM failover_groups) ' +
        'OR stream_id NOT IN (SELECT stream_id FROM channels)',
    ),
  );
  await guarded(() =>
    h.execute(
      'DELETE FROM custom_group_channels WHERE group_id NOT IN (SELECT group_id FROM custom_groups) ' +
        'OR stream_id NOT IN (SELECT stream_id FROM channels) ' +
        'OR id NOT IN (SELECT MIN(id) FROM custom_group_channels GROUP BY group_id, stream_id)',
    ),
  );
}

/** The whole schema step. All other use of the database waits for it. */
export async function initSchema(h) {
  for (const pragma of SCHEMA_PRAGMAS) await guarded(() => h.execute(pragma));
  await createTable(h, 'channels');
  await createWithIndexes(h, 'channel_categories');
  await runGatedSteps(h);
  await createIndexes(h, 'channels');
  await createTables(h);
  await addColumns(h, COLUMNS_ADDED_ON_OPEN);
  for (const table of ['epg_channel_overrides', 'epg_program_overrides', 'vod_history', 'episode_history']) {
    await createWithIndexes(h, table);
  }
  for (const view of VIEW_NAMES) {
    await h.execute(`DROP VIEW IF EXISTS ${view}`);
    await h.execute(VIEWS[view]);
  }
  for (const [leftover, table] of LEFTOVER_TABLES) await settleLeftover(h, leftover, table);
  await removeOrphans(h);
}

const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Fills the channel-category links of every source that has channels but no
 * links yet, from the channels' JSON lists. Runs after the open without being
 * awaited; any failure ends it quietly.
 */
export async function backfillChannelCategories(h) {
  try {
    const linked = new Set(
      (await h.select('SELECT DISTINCT source_id FROM channel_categories')).map((row) => row.source_id),
    );
    const sources = (
      await h.select('SELECT DISTINCT source_id FROM channels WHERE source_id IS NOT NULL')
    ).map((row) => row.source_id);
    for (const source of sources) {
      if (linked.has(source)) continue;
      await h.execute(
        'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) ' +
          `SELECT stream_id, source_id, value FROM channels, ${CATEGORY_LIST} WHERE source_id = ?`,
        [source],
      );
      await yieldToEventLoop();
    }
    dbEvents.notify('categories', 'update');
    dbEvents.notify('channels', 'update');
  } catch (error) {
    dbDebugLog(() => `channel category back-fill stopped: ${error?.message ?? error}`);
  }
}

