// Large sync writes go to the native bulk commands, each one transaction on
// the shell's own connection, instead of through the page's SQL connection.
// Rows are brought into the shape the native readers take first, and the
// page's change notices follow each write.

import { invoke as shellInvoke } from '../shell/index.js';
import { dbEvents } from './events.js';

const EMPTY_RESULT = Object.freeze({ inserted: 0, updated: 0, deleted: 0, duration_ms: 0 });

/** Metadata fields the native side stores as text. */
const META_TEXT_FIELDS = [
  'epg_url', 'last_synced', 'vod_last_synced', 'expiry_date', 'active_cons', 'max_connections', 'error',
];

const jsonText = (value) => (Array.isArray(value) ? JSON.stringify(value) : value);

function channelRow(row) {
  return {
    ...row,
    category_ids: jsonText(row.category_ids),
    is_favorite: row.is_favorite ?? false,
    enabled: row.enabled ?? true,
    is_adult: row.is_adult ?? false,
  };
}

const categoryRow = (row) => ({ ...row, filter_words: jsonText(row.filter_words) });
const vodRow = (row) => ({ ...row, category_ids: jsonText(row.category_ids) });

function metaPayload(meta) {
  const out = {};
  for (const [key, value] of Object.entries(meta)) {
    if (key === 'source_id') out.source_id = value === null || value === undefined ? value : String(value);
    else if (META_TEXT_FIELDS.includes(key)) {
      if (value !== null && value !== undefined) out[key] = String(value);
    } else out[key] = value;
  }
  return out;
}

/** The bulk writer over a bridge and a change notifier (tests pass their own). */
export function createBulkWriter({ invoke = shellInvoke, events = dbEvents } = {}) {
  const announce = (table, result) => {
    if (result?.inserted > 0) events.notify(table, 'add');
    if (result?.updated > 0) events.notify(table, 'update');
  };

  async function upsert(command, key, table, rows, shape) {
    if (!rows || rows.length === 0) return { ...EMPTY_RESULT };
    const result = await invoke(command, { [key]: rows.map(shape) });
    announce(table, result);
    return result;
  }

  async function remove(command, key, table, ids) {
    if (!ids || ids.length === 0) return 0;
    const deleted = await invoke(command, { [key]: ids });
    if (deleted > 0) events.notify(table, 'delete');
    return deleted;
  }

  const writer = {
    upsertChannels: (rows) => upsert('bulk_upsert_channels', 'channels', 'channels', rows, channelRow),
    upsertCategories: (rows) => upsert('bulk_upsert_categories', 'categories', 'categories', rows, categoryRow),
    upsertMovies: (rows) => upsert('bulk_upsert_movies', 'movies', 'vodMovies', rows, vodRow),
    upsertSeries: (rows) => upsert('bulk_upsert_series', 'series', 'vodSeries', rows, vodRow),

    async replacePrograms(sourceId, programs) {
      if (!programs || programs.length === 0) return { ...EMPTY_RESULT };
      const result = await invoke('bulk_replace_programs', { sourceId, programs });
      events.notify('programs', 'clear');
      if (result?.inserted > 0) events.notify('programs', 'add');
      return result;
    },

    deleteChannels: (streamIds) => remove('bulk_delete_channels', 'streamIds', 'channels', streamIds),
    deleteCategories: (categoryIds) => remove('bulk_delete_categories', 'categoryIds', 'categories', categoryIds),

    async updateSourceMeta(meta) {
      const result = await invoke('update_source_meta', { meta: metaPayload(meta) });
      events.notify('sourcesMeta', 'update');
      return result;
    },

    /** The channel and category writes of one sync, side by side; each only when it has work. */
    async applySyncChanges(sourceId, changes, meta) {
      const channels = [...(changes.channelsToAdd ?? []), ...(changes.channelsToUpdate ?? [])];
      const categories = [...(changes.categoriesToAdd ?? []), ...(changes.categoriesToUpdate ?? [])];
      const work = [];
      if (channels.length > 0) work.push(writer.upsertChannels(channels));
      if (categories.length > 0) work.push(writer.upsertCategories(categories));
      if (changes.channelsToDelete?.length > 0) work.push(writer.deleteChannels(changes.channelsToDelete));
      if (changes.categoriesToDelete?.length > 0) work.push(writer.deleteCategories(changes.categoriesToDelete));
      if (meta) work.push(writer.updateSourceMeta({ source_id: sourceId, ...meta }));
      return Promise.all(work);
    },

    logPerformance() {},

    async healthCheck() {
      try {
        return Boolean(await invoke('health_check'));
      } catch {
        return false;
      }
    },
  };
  return writer;
}

export const bulkWriter = createBulkWriter();
