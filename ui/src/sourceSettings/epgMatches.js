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
     * The library channels among `streamIds`, as read (nameOrder puts them
     * in order). The ids travel as one JSON array, so any number of them
     * binds as a single value.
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
      }));
    },

    /** Every guide channel of the link's cache file, as read. */
    async cacheChannels(linkId) {
      const file = await openCache(linkId);
      const rows = await file.select('SELECT id, display_name, icon_url FROM epg_channels');
      return rows.map((row) => ({
        key: row.id, name: row.display_name || row.id, icon: row.icon_url ?? '', guideId: row.id, cached: true,
      }));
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

// Picking the first rows out costs one comparison per row while they are few
// beside the whole list; past this share of it, sorting it all once is cheaper.
const PICK_SHARE = 1 / 16;

/**
 * The rows in name order, as far as they are asked for: `first(count)`
 * answers the first `count`, the same as a stable sort of all of them would.
 * A list of tens of thousands shows its first hundred without being sorted
 * whole; it is sorted once a deeper page is asked for.
 */
export function nameOrder(rows) {
  let sorted = null;
  return {
    first(count) {
      if (sorted) return sorted.slice(0, count);
      if (count >= rows.length * PICK_SHARE) {
        sorted = [...rows].sort(byName);
        return sorted.slice(0, count);
      }
      const first = [];
      for (const row of rows) {
        if (first.length === count && byName(row, first[count - 1]) >= 0) continue;
        // After the equal names already taken, so they keep their read order.
        let low = 0;
        let high = first.length;
        while (low < high) {
          const middle = (low + high) >> 1;
          if (byName(row, first[middle]) < 0) high = middle;
          else low = middle + 1;
        }
        first.splice(low, 0, row);
        if (first.length > count) first.pop();
      }
      return first;
    },
  };
}

/** The rows whose name or guide id holds `text`, ASCII case ignored. */
export function filterRows(rows, text) {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return rows;
  return rows.filter((row) => row.name.toLowerCase().includes(wanted) || String(row.guideId).toLowerCase().includes(wanted));
}
