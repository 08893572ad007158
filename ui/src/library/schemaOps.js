// Building blocks of the schema step: guarded statements, column additions
// and table rebuilds that either happen whole or not at all.

import { dbDebugLog } from './debugLog.js';
import { TABLES, VIEW_NAMES, createTableSql, indexSql } from './schema.js';
import { DVR_TABLES, dvrCreateTableSql, dvrIndexSql } from './dvrTables.js';

export async function guarded(fn) {
  try {
    await fn();
    return true;
  } catch (error) {
    dbDebugLog(() => `schema: guarded step skipped: ${error?.message ?? error}`);
    return false;
  }
}

/** ALTER TABLE ... ADD COLUMN, ignoring any failure (the column exists, or the table does not). */
export function addColumn(h, table, column, type) {
  return guarded(() => h.execute(`ALTER TABLE "${table}" ADD COLUMN "${column}" ${type}`));
}

export async function addColumns(h, list) {
  for (const [table, column, type] of list) await addColumn(h, table, column, type);
}

export async function columnsOf(h, table) {
  const rows = await h.select('SELECT name FROM pragma_table_info($1)', [table]);
  return rows.map((row) => row.name);
}

export async function tableExists(h, table) {
  const rows = await h.select("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = $1", [
    table,
  ]);
  return rows.length > 0;
}

export async function createTable(h, table) {
  await h.execute(createTableSql(table));
}

export async function createIndexes(h, table) {
  for (const sql of indexSql(table)) await h.execute(sql);
}

export async function createWithIndexes(h, table) {
  await createTable(h, table);
  await createIndexes(h, table);
}

export async function dropViews(h) {
  for (const view of VIEW_NAMES) await guarded(() => h.execute(`DROP VIEW IF EXISTS ${view}`));
}

export const quoteList = (names) => names.map((name) => `"${name}"`).join(', ');

// Columns the schema step adds on every open, after the CREATE statements.
export const COLUMNS_ADDED_ON_OPEN = [
  ['categories', 'folder_id', 'TEXT'],
  ['playlist_category_links', 'folder_id', 'TEXT'],
  ['vodMovies', 'genre', 'TEXT'],
  ['vodMovies', 'release_date', 'TEXT'],
  ['vodMovies', 'title', 'TEXT'],
  ['vodMovies', 'youtube_trailer', 'TEXT'],
  ['vodSeries', 'year', 'TEXT'],
  ['vodSeries', 'stream_icon', 'TEXT'],
  ['vodSeries', 'direct_url', 'TEXT'],
  ['vodSeries', 'rating_5based', 'REAL'],
  ['vodSeries', 'category_id', 'TEXT'],
  ['vodSeries', '_stalker_raw_id', 'TEXT'],
  ['vodCategories', 'enabled', 'INTEGER DEFAULT 1'],
  ['vodCategories', 'display_order', 'INTEGER'],
  ['epg_channel_overrides', 'logo_background', 'TEXT'],
  ['epg_channel_overrides', 'logo_padding', 'TEXT'],
  ['epg_channel_overrides', 'epg_source_id', 'TEXT'],
  ['epg_channel_overrides', 'match_by_alias', 'INTEGER'],
  ['categories', 'alias', 'TEXT'],
  ['channels', 'alias', 'TEXT'],
  ['channels', 'xtream_stream_id', 'TEXT'],
  ['programs', 'subtitle', 'TEXT'],
  ['epg_program_overrides', 'subtitle', 'TEXT'],
  ['team_channel_links', 'priority', 'INTEGER DEFAULT 0'],
  ['channelMetadata', 'video_bitrate_kbps', 'INTEGER'],
  ['channelMetadata', 'audio_bitrate_kbps', 'INTEGER'],
  ['channelMetadata', 'bitrate_kbps', 'INTEGER'],
];

/**
 * Rebuilds a table into a new layout in one immediate transaction: the new
 * table is made beside the old one, every column both layouts share is copied
 * by name (except `clear`, which start empty; `late` are columns of the layout
 * that the schema step adds after the CREATE, kept when the old table has
 * them), the old table is dropped and the new one takes its name. Any failure
 * rolls all of it back, so the old table and its rows stay as they were.
 * Answers whether the rebuild happened.
 */
export async function rebuildTable(h, { table, create, columns, late = [], indexes = [], clear = [], where = '' }) {
  const existing = await columnsOf(h, table);
  if (existing.length === 0) return false;
  const have = new Set(existing.map((name) => name.toLowerCase()));
  const skip = new Set(clear.map((name) => name.toLowerCase()));
  const kept = late.filter(([name]) => have.has(name.toLowerCase()));
  const copied = [...columns, ...kept.map(([name]) => name)].filter(
    (name) => have.has(name.toLowerCase()) && !skip.has(name.toLowerCase()),
  );
  const temp = `_rebuild_${table}`;
  return guarded(() =>
    h.withTransaction(async (tx) => {
      await tx.execute(create(temp));
      for (const [name, type] of kept) {
        await tx.execute(`ALTER TABLE "${temp}" ADD COLUMN "${name}" ${type}`);
      }
      if (copied.length > 0) {
        await tx.execute(
          `INSERT INTO "${temp}" (${quoteList(copied)}) SELECT ${quoteList(copied)} FROM "${table}" ${where}`,
        );
      }
      await tx.execute(`DROP TABLE "${table}"`);
      await tx.execute(`ALTER TABLE "${temp}" RENAME TO "${table}"`);
      for (const sql of indexes) await tx.execute(sql);
    }),
  );
}

export const pageRebuild = (table, extra = {}) => ({
  table,
  create: (as) => createTableSql(table, as),
  columns: TABLES[table].columns.map(([name]) => name),
  late: COLUMNS_ADDED_ON_OPEN.filter(([owner]) => owner === table).map(([, name, type]) => [name, type]),
  indexes: indexSql(table),
  ...extra,
});

// Older layouts did not stop a channel from sitting twice in one playlist;
// the rebuilt table does, so the oldest row of each pair is the one kept.
export const ONE_ROW_PER_PLAYLIST_CHANNEL =
  'WHERE id IN (SELECT MIN(id) FROM playlist_individual_channels GROUP BY playlist_id, stream_id)';

export const dvrRebuild = (table, extra = {}) => ({
  table,
  create: (as) => dvrCreateTableSql(table, as),
  columns: DVR_TABLES[table].columns.map(([name]) => name),
  indexes: dvrIndexSql(table),
  ...extra,
});

// Tables that rebuilds of older program versions left behind, with the table
// their rows belong to.
export const LEFTOVER_TABLES = [
  ['_old_dvr_schedules_v17', 'dvr_schedules'],
  ['_old_dvr_recordings_v17', 'dvr_recordings'],
  ['_old_custom_group_channels_v17', 'custom_group_channels'],
  ['_old_failover_group_members_v17', 'failover_group_members'],
  ['old_playlist_individual_channels_v16', 'playlist_individual_channels'],
  ['old_playlist_individual_channels', 'playlist_individual_channels'],
  ['old_playlist_category_links', 'playlist_category_links'],
];

/**
 * A leftover is dropped only once none of its rows is missing from its table:
 * rows whose id is free there are copied over (the columns both share), rows
 * found there unchanged are let go, and if anything remains the leftover stays
 * for a later open rather than lose rows.
 */
export async function settleLeftover(h, leftover, table) {
  if (!(await tableExists(h, leftover))) return;
  const target = new Set((await columnsOf(h, table)).map((name) => name.toLowerCase()));
  const shared = (await columnsOf(h, leftover)).filter((name) => target.has(name.toLowerCase()));
  if (!shared.some((name) => name.toLowerCase() === 'id')) return;
  const same = shared.map((name) => `t."${name}" IS "${leftover}"."${name}"`).join(' AND ');
  await guarded(() =>
    h.withTransaction(async (tx) => {
      await tx.execute(
        `INSERT OR IGNORE INTO "${table}" (${quoteList(shared)}) SELECT ${quoteList(shared)} ` +
          `FROM "${leftover}" WHERE id NOT IN (SELECT id FROM "${table}")`,
      );
      await tx.execute(
        `DELETE FROM "${leftover}" WHERE EXISTS (SELECT 1 FROM "${table}" t WHERE ${same})`,
      );
      const [{ count }] = await tx.select(`SELECT COUNT(*) AS count FROM "${leftover}"`);
      if (Number(count) === 0) await tx.execute(`DROP TABLE "${leftover}"`);
    }),
  );
}

