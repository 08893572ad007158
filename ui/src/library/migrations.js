// The schema step run on every open of kemra.db: it brings a file of any older
// layout to the current one and can run again on a current file without harm.
// Statements that can fail on some file are guarded (their failure ignored);
// a failure of an unguarded CREATE or of the version read or write fails the open.

import { dbEvents } from './events.js';
import { dbDebugLog } from './debugLog.js';
import { CATEGORY_LIST } from './categoryMap.js';
import { TABLES, VIEWS, VIEW_NAMES, createTableSql, indexSql } from './schema.js';
import {
  DVR_TABLES,
  DVR_TABLE_NAMES,
  addableDeclaration,
  dvrCreateTableSql,
  dvrIndexSql,
} from './dvrTables.js';

export const SCHEMA_VERSION = 29;

const SCHEMA_PRAGMAS = [
  'PRAGMA journal_mode = WAL;',
  'PRAGMA synchronous = NORMAL;',
  'PRAGMA temp_store = MEMORY;',
  'PRAGMA cache_size = -64000;',
];

async function guarded(fn) {
  try {
    await fn();
    return true;
  } catch (error) {
    dbDebugLog(() => `schema: guarded step skipped: ${error?.message ?? error}`);
    return false;
  }
}

/** ALTER TABLE ... ADD COLUMN, ignoring any failure (the column exists, or the table does not). */
function addColumn(h, table, column, type) {
  return guarded(() => h.execute(`ALTER TABLE "${table}" ADD COLUMN "${column}" ${type}`));
}

async function addColumns(h, list) {
  for (const [table, column, type] of list) await addColumn(h, table, column, type);
}

export async function columnsOf(h, table) {
  const rows = await h.select(`SELECT name FROM pragma_table_info('${table}')`);
  return rows.map((row) => row.name);
}

async function tableExists(h, table) {
  const rows = await h.select("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = $1", [
    table,
  ]);
  return rows.length > 0;
}

async function createTable(h, table) {
  await h.execute(createTableSql(table));
}

async function createIndexes(h, table) {
  for (const sql of indexSql(table)) await h.execute(sql);
}

async function createWithIndexes(h, table) {
  await createTable(h, table);
  await createIndexes(h, table);
}

async function dropViews(h) {
  for (const view of VIEW_NAMES) await guarded(() => h.execute(`DROP VIEW IF EXISTS ${view}`));
}

const quoteList = (names) => names.map((name) => `"${name}"`).join(', ');

// Columns the schema step adds on every open, after the CREATE statements.
const COLUMNS_ADDED_ON_OPEN = [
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

const pageRebuild = (table, extra = {}) => ({
  table,
  create: (as) => createTableSql(table, as),
  columns: TABLES[table].columns.map(([name]) => name),
  late: COLUMNS_ADDED_ON_OPEN.filter(([owner]) => owner === table).map(([, name, type]) => [name, type]),
  indexes: indexSql(table),
  ...extra,
});

// Older layouts did not stop a channel from sitting twice in one playlist;
// the rebuilt table does, so the oldest row of each pair is the one kept.
const ONE_ROW_PER_PLAYLIST_CHANNEL =
  'WHERE id IN (SELECT MIN(id) FROM playlist_individual_channels GROUP BY playlist_id, stream_id)';

const dvrRebuild = (table, extra = {}) => ({
  table,
  create: (as) => dvrCreateTableSql(table, as),
  columns: DVR_TABLES[table].columns.map(([name]) => name),
  indexes: dvrIndexSql(table),
  ...extra,
});

// The playlist channel table of the layout between two rebuilds, which tied
// its rows to their channel.
const linkedPlaylistChannels = (as) =>
  `CREATE TABLE IF NOT EXISTS "${as}" (id INTEGER PRIMARY KEY AUTOINCREMENT, ` +
  'playlist_id TEXT NOT NULL, stream_id TEXT NOT NULL, parent_category_id TEXT, ' +
  'display_order INTEGER DEFAULT 0, added_at INTEGER NOT NULL, ' +
  'FOREIGN KEY (stream_id) REFERENCES channels(stream_id) ON DELETE CASCADE)';

/** The version-gated steps, in the order in which they run. */
export const GATED_STEPS = [
  [
    1,
    async (h) => {
      await addColumns(h, [
        ['channels', 'direct_url', 'TEXT'],
        ['channels', 'enabled', 'BOOLEAN'],
        ['channels', 'fav_order', 'INTEGER'],
        ['channels', 'display_order', 'INTEGER'],
        ['categories', 'filter_words', 'TEXT'],
        ['sourcesMeta', 'display_order', 'INTEGER'],
        ['vodSeries', 'title', 'TEXT'],
        ['vodSeries', 'last_modified', 'TEXT'],
        ['vodSeries', 'year', 'TEXT'],
        ['vodSeries', 'stream_type', 'TEXT'],
        ['vodSeries', 'stream_icon', 'TEXT'],
        ['vodSeries', 'direct_url', 'TEXT'],
        ['vodSeries', 'rating_5based', 'INTEGER'],
        ['vodSeries', 'category_id', 'TEXT'],
        ['vodSeries', '_stalker_raw_id', 'TEXT'],
        ['vodMovies', 'genre', 'TEXT'],
        ['vodMovies', 'title', 'TEXT'],
        ['vodMovies', 'release_date', 'TEXT'],
        ['vodMovies', 'direct_url', 'TEXT'],
        ['vodEpisodes', 'direct_url', 'TEXT'],
        ['vodEpisodes', 'plot', 'TEXT'],
        ['vodEpisodes', 'duration', 'INTEGER'],
        ['watchlist', 'reminder_enabled', 'BOOLEAN DEFAULT 1'],
        ['watchlist', 'reminder_minutes', 'INTEGER DEFAULT 0'],
        ['watchlist', 'autoswitch_enabled', 'BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_seconds_before', 'INTEGER DEFAULT 0'],
        ['watchlist', 'reminder_shown', 'BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_triggered', 'BOOLEAN DEFAULT 0'],
        ['dvr_recordings', 'keep_until', 'INTEGER'],
        ['dvr_recordings', 'auto_delete_policy', "TEXT DEFAULT 'space_needed'"],
      ]);
      await guarded(async () => {
        await h.execute(
          'UPDATE vodMovies SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL',
        );
        await h.execute(
          'UPDATE vodEpisodes SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL',
        );
      });
    },
  ],
  [6, (h) => addColumn(h, 'sourcesMeta', 'epg_timeshift_hours', 'REAL DEFAULT 0')],
  [8, (h) => addColumn(h, 'categories', 'alias', 'TEXT')],
  [9, (h) => addColumn(h, 'channels', 'alias', 'TEXT')],
  [10, (h) => addColumn(h, 'channels', 'provider_order', 'INTEGER')],
  [11, (h) => addColumn(h, 'channels', 'is_adult', 'BOOLEAN')],
  [12, (h) => addColumn(h, 'channels', 'xtream_stream_id', 'TEXT')],
  [
    14,
    async (h) => {
      const links = pageRebuild('playlist_category_links', { indexes: [] });
      await rebuildTable(h, links);
      await rebuildTable(h, {
        table: 'playlist_individual_channels',
        create: linkedPlaylistChannels,
        columns: TABLES.playlist_individual_channels.columns.map(([name]) => name),
        where: ONE_ROW_PER_PLAYLIST_CHANNEL,
      });
      await guarded(async () => {
        await createIndexes(h, 'playlist_category_links');
        await createIndexes(h, 'playlist_individual_channels');
      });
    },
  ],
  [
    15,
    (h) =>
      guarded(() =>
        h.execute('ALTER TABLE playlist_individual_channels ADD COLUMN parent_category_id TEXT'),
      ),
  ],
  [
    16,
    (h) => rebuildTable(h, pageRebuild('playlist_individual_channels', { where: ONE_ROW_PER_PLAYLIST_CHANNEL })),
  ],
  [
    17,
    async (h) => {
      // The child table first: with foreign keys enforced, dropping a table
      // that another table still references would fail.
      await rebuildTable(h, dvrRebuild('dvr_recordings'));
      await rebuildTable(h, dvrRebuild('dvr_schedules', { clear: ['stream_url'] }));
      await rebuildTable(h, pageRebuild('custom_group_channels'));
      await rebuildTable(h, pageRebuild('failover_group_members'));
    },
  ],
  [
    2,
    async (h) => {
      await guarded(() => h.execute('DROP VIEW IF EXISTS programs_effective'));
      await guarded(() => h.execute('DROP VIEW IF EXISTS epg_channels_effective'));
    },
  ],
  [
    5,
    (h) =>
      addColumns(h, [
        ['vod_history', 'season_num', 'INTEGER'],
        ['vod_history', 'episode_num', 'INTEGER'],
        ['vod_history', 'episode_title', 'TEXT'],
      ]),
  ],
  [
    18,
    (h) =>
      addColumns(h, [
        ['dvr_recordings', 'progress_seconds', 'INTEGER DEFAULT 0'],
        ['dvr_recordings', 'last_watched_at', 'INTEGER'],
      ]),
  ],
  [
    19,
    (h) =>
      addColumns(h, [
        ['programs', 'subtitle', 'TEXT'],
        ['epg_program_overrides', 'subtitle', 'TEXT'],
      ]),
  ],
  [20, (h) => addColumn(h, 'channels', 'tv_archive_duration', 'INTEGER')],
  [
    21,
    (h) =>
      guarded(() =>
        h.execute(
          "UPDATE channels SET tv_archive = 0, tv_archive_duration = NULL WHERE direct_url LIKE 'stalker\\_ch:%' ESCAPE '\\'",
        ),
      ),
  ],
  [
    22,
    (h) =>
      addColumns(h, [
        ['channels', 'catchup_type', 'TEXT'],
        ['channels', 'catchup_source', 'TEXT'],
        ['channels', 'catchup_days', 'INTEGER'],
      ]),
  ],
  [23, (h) => addColumn(h, 'epg_channel_overrides', 'logo_background', 'TEXT')],
  [24, (h) => addColumn(h, 'epg_channel_overrides', 'logo_padding', 'TEXT')],
  [
    26,
    (h) =>
      addColumns(h, [
        ['channelMetadata', 'video_bitrate_kbps', 'INTEGER'],
        ['channelMetadata', 'audio_bitrate_kbps', 'INTEGER'],
        ['channelMetadata', 'bitrate_kbps', 'INTEGER'],
      ]),
  ],
  [27, (h) => guarded(() => h.execute("DELETE FROM vod_history WHERE source_id = 'trailer'"))],
  [28, (h) => addColumn(h, 'epg_channel_overrides', 'epg_source_id', 'TEXT')],
  [29, (h) => addColumn(h, 'epg_channel_overrides', 'match_by_alias', 'INTEGER')],
];

async function readUserVersion(h) {
  const rows = await h.select('PRAGMA user_version');
  const version = Number(rows?.[0]?.user_version);
  return Number.isFinite(version) ? version : 0;
}

async function runGatedSteps(h) {
  const version = await readUserVersion(h);
  if (version >= SCHEMA_VERSION) return;
  // The views are made again at the end of every open; without them in the
  // way, a rename during a rebuild cannot trip over a view of an old layout.
  await dropViews(h);
  for (const [step, run] of GATED_STEPS) {
    if (step > version) await run(h);
  }
  // Written only after every step, so an open that fails midway runs them all again.
  await h.execute(`PRAGMA user_version = ${SCHEMA_VERSION}`);
}

async function hasForeignKeys(h, table) {
  const rows = await h.select(`SELECT COUNT(*) AS count FROM pragma_foreign_key_list('${table}')`);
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
async function settleLeftover(h, leftover, table) {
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
