// What the matches viewer reads: the library channels a global guide link
// filled, the guide channels of its cache file, and the programmes of either.
// The cache file is only read here; it belongs to the link's import.

import { decodeDescription, epgCacheConnection } from '../epg/index.js';
import { db as libraryDb } from '../library/libraryDb.js';
import Database from '../shell/sql.js';

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
const byName = (a, b) => collator.compare(a.name, b.name);
const withText = (program) => ({ ...program, description: decodeDescription(program.description ?? '') });

export function createMatchesReader({
  query = (sql, values) => libraryDb.query(sql, values),
  openSql = (connection) => Database.load(connection),
} = {}) {
  const openCache = async (linkId) => {
    const connection = epgCacheConnection(linkId);
    if (!connection) throw new Error(`Invalid EPG link id: ${linkId}`);
    return openSql(connection);
  };

  return {
    /**
     * The library channels among `streamIds`, by name. The ids travel as one
     * JSON array, so any number of them binds as a single value.
     */
    async matchedChannels(streamIds) {
      const ids = [...new Set((streamIds ?? []).map(String))];
      if (ids.length === 0) return [];
      const rows = await query(
        `SELECT stream_id, source_id, name, stream_icon, epg_channel_id FROM channels_effective
         WHERE stream_id IN (SELECT value FROM json_each(?))`,
        [JSON.stringify(ids)],
      );
      return rows.map((row) => ({
        key: row.stream_id, name: row.name ?? '', icon: row.stream_icon ?? '', guideId: row.epg_channel_id ?? '',
        sourceId: row.source_id, streamId: row.stream_id,
      })).sort(byName);
    },

    /** Every guide channel of the link's cache file, by name. */
    async cacheChannels(linkId) {
      const file = await openCache(linkId);
      const rows = await file.select('SELECT id, display_name, icon_url FROM epg_channels');
      return rows.map((row) => ({
        key: row.id, name: row.display_name || row.id, icon: row.icon_url ?? '', guideId: row.id, cached: true,
      })).sort(byName);
    },

    /** The programmes of a viewer row, by start: a cache row's from its file, a library row's from the library. */
    async programs(row, linkId) {
      if (row.cached) {
        const file = await openCache(linkId);
        const rows = await file.select(
          'SELECT id, title, subtitle, description, start, "end" FROM programs WHERE stream_id = ? ORDER BY start',
          [row.guideId],
        );
        return rows.map(withText);
      }
      const rows = await query(
        'SELECT id, title, subtitle, description, start, "end" FROM programs_effective WHERE stream_id = ? ORDER BY start',
        [row.streamId],
      );
      return rows.map(withText);
    },
  };
}

/** The rows whose name or guide id holds `text`, ASCII case ignored. */
export function filterRows(rows, text) {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return rows;
  return rows.filter((row) => row.name.toLowerCase().includes(wanted) || String(row.guideId).toLowerCase().includes(wanted));
}
