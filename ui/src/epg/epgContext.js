// What the override store and the guide-channel lists share: the library,
// the cache files of global EPG links (opened only through the link-id check),
// the link list and the clock. Tests pass their own.

import { db as libraryDb } from '../library/index.js';
import { dbEvents } from '../library/events.js';
import { useSettingsStore } from '../settings/store.js';
import Database from '../shell/sql.js';
import { epgCacheConnection } from './cacheFiles.js';

export const GLOBAL_FEED_PREFIX = 'global_epg_';

export function createEpgContext({
  db = libraryDb,
  openSql = (connection) => Database.load(connection),
  globalEpgLinks = () => useSettingsStore.getState().globalEpgLinks ?? [],
  now = () => Date.now(),
} = {}) {
  return {
    db,
    now,
    query: (sql, values = []) => db.query(sql, values),
    execute: (sql, values = []) => db.execute(sql, values),
    notify: (table, kind) => dbEvents.notify(table, kind),
    /** Runs fn as one immediate transaction of the library; notices given to `announce` go out after the commit. */
    async atomically(fn) {
      const notices = [];
      const result = await db.transaction('rw', [], () => fn((table, kind) => notices.push([table, kind])));
      for (const [table, kind] of notices) dbEvents.notify(table, kind);
      return result;
    },
    /** The global EPG links that keep a cache file, optionally only those serving a source. */
    cachedLinks(sourceId) {
      const links = Array.isArray(globalEpgLinks()) ? globalEpgLinks() : [];
      return links.filter((link) => link?.saveEntireEpg && (!sourceId
        || (Array.isArray(link.sourceIds) && link.sourceIds.map(String).includes(String(sourceId)))));
    },
    /** The cache file of a link; fails for a link id that does not pass the file-name check. */
    async openCache(linkId) {
      const connection = epgCacheConnection(linkId);
      if (!connection) throw new Error(`Invalid EPG link id: ${linkId}`);
      return openSql(connection);
    },
  };
}
