import { useEffect, useRef, useState } from 'react';
import { dbEvents } from './events.js';

/** How long after the last change notice a watching query runs again. */
export const LIVE_QUERY_SETTLE_MS = 50;
/** The page-wide result cache keeps this many keys, least recently used out first. */
export const LIVE_QUERY_CACHE_LIMIT = 200;

const liveQueryCache = new Map();

function cacheGet(key) {
  const entry = liveQueryCache.get(key);
  if (!entry) return undefined;
  liveQueryCache.delete(key);
  liveQueryCache.set(key, entry);
  return entry;
}

function cachePut(key, entry) {
  liveQueryCache.delete(key);
  liveQueryCache.set(key, entry);
  while (liveQueryCache.size > LIVE_QUERY_CACHE_LIMIT) {
    liveQueryCache.delete(liveQueryCache.keys().next().value);
  }
}

/** Forgets every cached live-query result (after a sync cleared its caches). */
export function clearLiveQueryCache() {
  liveQueryCache.clear();
}

function liveQueryKey(queryFn, depsKey) {
  return `${String(queryFn).slice(0, 100)}_${depsKey}`;
}

function freshCached(key, cacheTime) {
  if (!(cacheTime > 0)) return undefined;
  const entry = cacheGet(key);
  return entry && Date.now() - entry.timestamp < cacheTime ? entry : undefined;
}

/**
 * Runs `queryFn` for a view and again 50 ms after the last change notice of
 * the watched tables (one name, a list, or every table when left out).
 * With `cacheTime` above 0 the first run of a mount may be served from a
 * page-wide cache of results younger than that; such a mount still watches.
 */
export function useLiveQuery(queryFn, deps = [], initialValue, cacheTime = 0, tables) {
  const depsKey = JSON.stringify(deps);
  const tablesKey = tables == null ? null : JSON.stringify([].concat(tables));
  const queryRef = useRef(queryFn);
  queryRef.current = queryFn;
  // The cache only serves a component's first run; deps changes always query.
  const mountRef = useRef(null);
  if (mountRef.current === null) {
    const cached = freshCached(liveQueryKey(queryFn, depsKey), cacheTime);
    mountRef.current = { firstRun: true, cached };
  }
  const [value, setValue] = useState(() =>
    mountRef.current.cached ? mountRef.current.cached.result : initialValue,
  );

  useEffect(() => {
    let active = true;
    let dirty = false;
    let timer = null;
    let latestRun = 0;
    const key = liveQueryKey(queryRef.current, depsKey);

    const run = async () => {
      latestRun += 1;
      const thisRun = latestRun;
      try {
        const result = await queryRef.current();
        // A slower, earlier run must not overwrite a newer answer.
        if (!active || thisRun !== latestRun) return;
        setValue(result);
        if (cacheTime > 0) cachePut(key, { result, timestamp: Date.now(), depsKey });
      } catch {
        // A failing query keeps the value the view already shows.
      }
    };

    const mount = mountRef.current;
    const servedFromCache = mount.firstRun && mount.cached !== undefined;
    mount.firstRun = false;
    mount.cached = undefined;
    if (!servedFromCache) run();

    const onChange = () => {
      dirty = true;
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        if (!active || !dirty) return;
        dirty = false;
        run();
      }, LIVE_QUERY_SETTLE_MS);
    };
    const releases =
      tablesKey === null
        ? [dbEvents.subscribe(onChange)]
        : JSON.parse(tablesKey).map((table) => dbEvents.subscribe(table, onChange));

    return () => {
      active = false;
      clearTimeout(timer);
      for (const release of releases) release();
    };
  }, [depsKey, cacheTime, tablesKey]);

  return value;
}
