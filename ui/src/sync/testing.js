// Test set-up for the sync modules: a migrated library on a real SQLite file,
// stand-ins for the native bulk and sync commands on that file, a settings
// file of sources, and page clients a test gives.

import { afterEach } from 'vitest';
import { dbEvents } from '../library/events.js';
import { openLibrary } from '../test/libraryHarness.js';
import { createSyncContext } from './context.js';
import { createSyncEngine } from './engine.js';
import { createSyncServices } from './services.js';

const releases = [];
afterEach(() => {
  while (releases.length > 0) releases.pop()();
});

const CHANNEL_COLUMNS = [
  'stream_id', 'source_id', 'category_ids', 'name', 'channel_num', 'is_favorite', 'enabled', 'stream_type',
  'stream_icon', 'epg_channel_id', 'added', 'custom_sid', 'tv_archive', 'direct_source', 'direct_url', 'xmltv_id',
  'series_no', 'live', 'provider_order', 'is_adult', 'xtream_stream_id', 'tv_archive_duration', 'catchup_type',
  'catchup_source', 'catchup_days',
];
const CATEGORY_COLUMNS = [
  'category_id', 'source_id', 'category_name', 'parent_id', 'enabled', 'display_order', 'channel_count',
  'filter_words', 'folder_id',
];
const MOVIE_COLUMNS = [
  'stream_id', 'source_id', 'category_ids', 'name', 'tmdb_id', 'imdb_id', 'added', 'backdrop_path', 'popularity',
  'match_attempted', 'container_extension', 'rating', 'director', 'year', 'cast', 'plot', 'genre', 'duration_secs',
  'duration', 'stream_icon', 'direct_url', 'release_date', 'title',
];
const SERIES_COLUMNS = [
  'series_id', 'source_id', 'category_ids', 'name', 'tmdb_id', 'imdb_id', 'added', 'backdrop_path', 'popularity',
  'match_attempted', '_stalker_category', 'cover', 'plot', 'cast', 'director', 'genre', 'releaseDate', 'rating',
  'youtube_trailer', 'episode_run_time', 'title', 'last_modified', 'year', 'stream_type', 'stream_icon', 'direct_url',
  'rating_5based', 'category_id', '_stalker_raw_id',
];
const VOD_CATEGORY_COLUMNS = ['category_id', 'source_id', 'name', 'type', 'enabled', 'display_order'];
const ENRICHMENT = ['tmdb_id', 'imdb_id', 'backdrop_path', 'popularity', 'match_attempted'];
const KEEP_STORED = {
  channels: ['is_favorite', 'enabled'],
  categories: ['enabled', 'display_order', 'filter_words', 'folder_id'],
  vodCategories: ['enabled', 'display_order'],
  vodMovies: ENRICHMENT,
  vodSeries: ENRICHMENT,
};

const bind = (value) => (typeof value === 'boolean' ? (value ? 1 : 0) : value ?? null);

/** The native upsert as the page meets it: new values, except the kept ones where stored. */
function upsert(file, table, columns, key, rows) {
  const keep = KEEP_STORED[table] ?? [];
  const sets = columns.filter((c) => c !== key).map((c) => (keep.includes(c)
    ? `"${c}" = COALESCE("${table}"."${c}", excluded."${c}")` : `"${c}" = excluded."${c}"`));
  const sql = `INSERT INTO "${table}" (${columns.map((c) => `"${c}"`).join(',')}) VALUES (${columns.map(() => '?').join(',')})
    ON CONFLICT("${key}") DO UPDATE SET ${sets.join(', ')}`;
  let inserted = 0;
  for (const row of rows) {
    const existed = file.run(`SELECT 1 FROM "${table}" WHERE "${key}" = ?`, [row[key]]).length > 0;
    file.execute(sql, columns.map((c) => bind(row[c])));
    if (!existed) inserted += 1;
  }
  return { inserted, updated: rows.length - inserted, deleted: 0, duration_ms: 1 };
}

function deleteWhereIn(file, table, key, ids) {
  let deleted = 0;
  for (const id of ids) deleted += file.execute(`DELETE FROM "${table}" WHERE "${key}" = ?`, [id]).rowsAffected;
  return deleted;
}

export const writeChannels = (file, rows) => upsert(file, 'channels', CHANNEL_COLUMNS, 'stream_id', rows);
export const writeCategories = (file, rows) => upsert(file, 'categories', CATEGORY_COLUMNS, 'category_id', rows);
export const writeMovies = (file, rows) => upsert(file, 'vodMovies', MOVIE_COLUMNS, 'stream_id', rows);
// The series writer takes `release_date` for the table's `releaseDate`.
export const writeSeries = (file, rows) => upsert(file, 'vodSeries', SERIES_COLUMNS, 'series_id',
  rows.map(({ release_date: releaseDate, ...row }) => ({ releaseDate, ...row })));
export const writeVodCategories = (file, rows) => upsert(file, 'vodCategories', VOD_CATEGORY_COLUMNS, 'category_id', rows);

/** The bulk commands of the shell, on the test file. */
export function bulkCommands(file) {
  return {
    bulk_upsert_channels: ({ channels }) => writeChannels(file, channels),
    bulk_upsert_categories: ({ categories }) => writeCategories(file, categories),
    bulk_upsert_movies: ({ movies }) => writeMovies(file, movies),
    bulk_upsert_series: ({ series }) => writeSeries(file, series),
    bulk_delete_channels: ({ streamIds }) => deleteWhereIn(file, 'channels', 'stream_id', streamIds),
    bulk_delete_categories: ({ categoryIds }) => deleteWhereIn(file, 'categories', 'category_id', categoryIds),
    update_source_meta: ({ meta }) => {
      const columns = Object.keys(meta);
      const sets = columns.filter((c) => c !== 'source_id').map((c) => `"${c}" = excluded."${c}"`);
      file.execute(
        `INSERT INTO sourcesMeta (${columns.map((c) => `"${c}"`).join(',')}) VALUES (${columns.map(() => '?').join(',')})
         ON CONFLICT(source_id) DO ${sets.length > 0 ? `UPDATE SET ${sets.join(', ')}` : 'NOTHING'}`,
        columns.map((c) => bind(meta[c])),
      );
      return null;
    },
    health_check: () => true,
    epg_bulk_load_start: () => null,
    epg_bulk_load_finish: () => null,
    epg_timing_run_end: () => null,
  };
}

/** A window.storage stand-in over a list of source records. */
export function fakeStorage(sources) {
  const storage = {
    sources: sources.map((source) => ({ ...source })),
    saved: [],
    async getSources() {
      return { success: true, data: storage.sources.map((source) => ({ ...source })) };
    },
    async saveSource(record) {
      storage.saved.push(record);
      const at = storage.sources.findIndex((source) => source.id === record.id);
      if (at >= 0) storage.sources[at] = { ...record };
      else storage.sources.push({ ...record });
      return { success: true };
    },
  };
  return storage;
}

/**
 * A sync engine on a fresh library. `commands`: { name: (args) => answer }
 * beside the bulk ones (or a function of the test file answering them); `clients`: page clients; `sources`: stored records.
 */
export async function openSyncFixture({ commands = {}, clients = {}, sources = [], settings = {}, desktop = true, now, ...options } = {}) {
  const { db, file } = await openLibrary();
  const calls = [];
  const answers = { ...bulkCommands(file), ...(typeof commands === 'function' ? commands(file) : commands) };
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args });
    if (!answers[cmd]) throw `Command ${cmd} not found`;
    return answers[cmd](args);
  };
  const storage = fakeStorage(sources);
  const clock = { now: now ?? Date.UTC(2024, 4, 1, 18) };
  const ctx = createSyncContext({
    db, invoke, storage, settings: () => settings, desktop: () => desktop, now: () => clock.now,
    sleep: async () => {}, listen: async () => () => {}, clients, restoreUserCustomizations: async () => {},
    saveGlobalEpgLinks: async (links) => { settings.globalEpgLinks = links; }, ...options,
  });
  const engine = createSyncEngine(ctx);
  const services = createSyncServices(ctx);
  const notices = [];
  releases.push(dbEvents.subscribe((event) => notices.push(`${event.tableName}:${event.type}`)));
  const commandsCalled = (name) => calls.filter((call) => call.cmd === name);
  return { db, file, ctx, engine, services, calls, commandsCalled, storage, clock, notices };
}

export const rowsOf = (file, sql, values) => file.run(sql, values);
