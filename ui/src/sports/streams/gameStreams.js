// The live channels that carry a game: channels named after the teams and
// channels whose current programme names them. Results are kept until the
// channel list changes; background searches run one at a time and hold back
// while a channel sync writes the library.
import { buildLikeCondition } from '../../epg/index.js';
import { db as libraryDb, normalizeRow } from '../../library/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { allOf, anyOf, enabledSourceIds, marks, narrowSources } from '../links/channelScope.js';
import { cleanSearchText } from './gameQueries.js';
import { useSportsSearchConfigStore } from './searchConfig.js';

const SYNC_RECHECK_MS = 2000;
const QUEUE_GAP_MS = 60;
const QUEUED_LIMIT = 15;
const ENABLED = (alias) => `(${alias}.enabled IS NULL OR ${alias}.enabled NOT IN (0, '0', 'false'))`;
const IN_CATEGORIES =
  "EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS cat " +
  'WHERE cat.value IN (SELECT value FROM json_each(?)))';

const wait = (ms) => new Promise((resolve) => {
  setTimeout(resolve, ms);
});

const queryList = (query) => (Array.isArray(query) ? query : [query]).map((text) => String(text ?? ''));

/**
 * The search over `db` (the library database), `listSources` () -> source
 * records, `searchConfigs` (the search scope store), `uiStore` (whose
 * `channelSyncing` holds the queue back and whose end empties the cache) and
 * `now` () -> ms.
 */
export function createGameStreamSearch({
  db = libraryDb, listSources, searchConfigs = useSportsSearchConfigStore, uiStore = useUIStore, now = Date.now,
} = {}) {
  const cache = new Map();
  const pending = new Map();
  const items = [];
  let working = false;

  uiStore.subscribe((state, previous) => {
    if (previous.channelSyncing && !state.channelSyncing) cache.clear();
  });

  async function categoriesOf(sources, scope) {
    if (scope.categoryIds.length > 0) return scope.categoryIds.map(String);
    const rows = await db.query(
      `SELECT category_id FROM categories WHERE source_id IN (${marks(sources)}) AND (enabled IS NULL OR enabled != 0)`,
      sources,
    );
    return rows.map((row) => String(row.category_id));
  }

  async function search(queries, league, limit) {
    let sources = await enabledSourceIds(listSources);
    if (sources.length === 0) return [];
    let scope = { sourceIds: [], categoryIds: [] };
    if (league) {
      await searchConfigs.getState().ensureLoaded();
      scope = searchConfigs.getState().getConfig(league);
      sources = narrowSources(sources, scope.sourceIds);
      if (sources.length === 0) return [];
    }
    const categories = await categoriesOf(sources, scope);
    if (categories.length === 0) return [];
    const scoped = [
      { sql: `c.source_id IN (${marks(sources)})`, params: sources },
      { sql: ENABLED('c'), params: [] },
      { sql: IN_CATEGORIES, params: [JSON.stringify(categories)] },
    ];
    const names = anyOf(queries.map((query) => buildLikeCondition('c.name', query)));
    const titles = anyOf(queries.map((query) => buildLikeCondition('p.title', query)));
    const byName = allOf([...scoped, names]);
    const byProgramme = allOf([...scoped, {
      sql: `EXISTS (SELECT 1 FROM programs p WHERE p.stream_id = c.stream_id AND p."end" > ? AND ${titles.sql})`,
      params: [new Date(now()).toISOString(), ...titles.params],
    }]);
    const named = await db.query(`SELECT c.* FROM channels c WHERE ${byName.sql} LIMIT ?`, [...byName.params, limit]);
    const showing = await db.query(`SELECT c.* FROM channels c WHERE ${byProgramme.sql} LIMIT ?`, [...byProgramme.params, limit]);
    const merged = new Map();
    for (const row of [...named, ...showing]) if (!merged.has(row.stream_id)) merged.set(row.stream_id, normalizeRow(row, 'channels'));
    return [...merged.values()].slice(0, limit);
  }

  async function findGameStreams(query, league, limit = 20) {
    const queries = queryList(query).map(cleanSearchText).filter(Boolean);
    if (queries.length === 0) return [];
    const key = `${queries.join('||')}_${league || 'all'}_${limit}`;
    const cached = cache.get(key);
    if (cached) return cached.rows;
    try {
      const rows = await search(queries, league, limit);
      cache.set(key, { rows, at: now() });
      return rows;
    } catch {
      return [];
    }
  }

  async function work() {
    working = true;
    try {
      while (items.length > 0) {
        while (uiStore.getState().channelSyncing) await wait(SYNC_RECHECK_MS);
        const first = items.findIndex((item) => item.priority);
        const [item] = items.splice(first >= 0 ? first : 0, 1);
        let rows = cache.get(item.key)?.rows;
        if (!rows) {
          try {
            rows = await findGameStreams(item.query, item.league, item.limit);
          } catch {
            rows = [];
          }
          cache.set(item.key, { rows, at: now() });
        }
        pending.delete(item.key);
        item.resolve(rows);
        await wait(QUEUE_GAP_MS);
      }
    } finally {
      working = false;
    }
  }

  function enqueue(key, query, league, limit, priority) {
    const promise = new Promise((resolve) => {
      items.push({ key, query, league, limit, priority: Boolean(priority), resolve });
    });
    pending.set(key, promise);
    if (!working) work();
    return promise;
  }

  const queueKey = (eventId, query, league) => `${eventId}_${queryList(query).join('||')}_${league}`;

  function prefetchGameStreams(eventId, query, league, limit = QUEUED_LIMIT) {
    const key = queueKey(eventId, query, league);
    if (cache.has(key) || pending.has(key)) return;
    enqueue(key, query, league, limit, false);
  }

  async function getGameStreams(eventId, query, league, { limit, priority = false } = {}) {
    const key = queueKey(eventId, query, league);
    const cut = (rows) => (limit === undefined ? rows : rows.slice(0, limit));
    const cached = cache.get(key);
    if (cached) return cut(cached.rows);
    const rows = await (pending.get(key) ?? enqueue(key, query, league, QUEUED_LIMIT, priority));
    return cut(rows);
  }

  return { findGameStreams, prefetchGameStreams, getGameStreams };
}

export const gameStreamSearch = createGameStreamSearch();
export const { findGameStreams, prefetchGameStreams, getGameStreams } = gameStreamSearch;
