// The data hooks of the VOD page: sources, categories, the browse list, the
// recently watched items and small values kept in local storage.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { db } from '../../library/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { libraryAccess } from '../../library/access/index.js';
import { readSources, useDataVersion } from '../../epg/index.js';
import { SOURCES_ORDER_PREF, savedSourceOrder } from './categories.js';
import { loadVodList } from './listQuery.js';
import { historyMark, loadLastWatched, loadRecentMovies, loadRecentSeries } from './watching.js';

export const SEARCH_DEBOUNCE_MS = 300;

const isEnabled = (source) => source?.enabled !== false;
/** A dependency key of an enabled-source set (undefined while it is read, null without one). */
export const sourcesKeyOf = (ids) => (ids ? [...ids].sort().join('|') : String(ids));

/**
 * The source list: { sources, enabledIds (a Set), names (id -> name), byId }.
 * While it is being read `sources` and `enabledIds` are undefined; without a
 * list (no bridge) they are null, and no row is dropped for its source.
 */
export function useVodSources() {
  const { version } = useDataVersion();
  const sources = useLiveQuery(() => readSources(), ['vodSources', version], undefined, 0, 'sourcesMeta');
  return useMemo(() => {
    if (!sources) return { sources, enabledIds: sources, names: new Map(), byId: new Map() };
    const enabled = sources.filter(isEnabled);
    return {
      sources,
      enabledIds: new Set(enabled.map((source) => String(source.id))),
      names: new Map(sources.map((source) => [String(source.id), source.name ?? String(source.id)])),
      byId: new Map(sources.map((source) => [String(source.id), source])),
    };
  }, [sources]);
}

/** The category rows of a type, read again when they change. */
export function useVodCategories(type) {
  return useLiveQuery(
    () => db.query('SELECT * FROM vodCategories WHERE type = ?', [type === 'series' ? 'series' : 'movie']),
    ['vodCategories', type], [], 0, 'vodCategories',
  );
}

/** The `prefs` text of a key, read again when `prefs` changes; undefined while unread, null when missing. */
export function usePref(key) {
  return useLiveQuery(async () => {
    const rows = await db.query('SELECT value FROM prefs WHERE key = ?', [key]);
    return rows[0]?.value ?? null;
  }, ['pref', key], undefined, 0, 'prefs');
}

/** Stores a `prefs` value. */
export const writePref = (key, value) => db.prefs.put({ key, value });

/** The saved source order of a type. */
export function useSavedSourceOrder(type) {
  const value = usePref(SOURCES_ORDER_PREF);
  return useMemo(() => savedSourceOrder(value, type), [value, type]);
}

/** A text that follows `value` only once it has stood still for `delayMs`. */
export function useDebounced(value, delayMs = SEARCH_DEBOUNCE_MS) {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (value === settled) return undefined;
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, settled, delayMs]);
  return settled;
}

/**
 * The rows of a browse list: { rows, loading }, read again when its table or
 * the categories change and when `reloadToken` does (after a portal category loaded).
 */
export function useVodList({ type, categoryId, search, sort, enabledSources, reloadToken = 0 }) {
  const sourcesKey = sourcesKeyOf(enabledSources);
  const tables = [type === 'series' ? 'vodSeries' : 'vodMovies', 'vodCategories'];
  const result = useLiveQuery(
    async () => (enabledSources === undefined ? { rows: [], done: false }
      : { rows: await loadVodList(db, { type, categoryId, search, sort, enabledSources }), done: true }),
    ['vodList', type, categoryId, search, sort === 'added' ? 'added' : 'name', sourcesKey, reloadToken],
    { rows: [], done: false }, 0, tables,
  );
  return { rows: result.rows, loading: !result.done };
}

/** The recently watched cards of a type, read again when its history moves. */
export function useRecentlyWatched(type, enabledSources, access = libraryAccess) {
  const series = type === 'series';
  const mark = useLiveQuery(async () => {
    const own = await historyMark(db, 'vod_history', series ? 'series' : 'movie');
    return series ? `${own}|${await historyMark(db, 'episode_history')}` : own;
  }, ['recentMark', type], null, 0, series ? ['vod_history', 'episode_history'] : ['vod_history']);
  const sourcesKey = sourcesKeyOf(enabledSources);
  const result = useLiveQuery(async () => {
    if (mark === null || enabledSources === undefined) return { items: [], done: false };
    const load = series ? loadRecentSeries : loadRecentMovies;
    try {
      return { items: await load({ db, access, enabledSources }), done: true };
    } catch {
      return { items: [], done: true };
    }
  }, ['recent', type, mark, sourcesKey], { items: [], done: false }, 0, []);
  return { items: result.items, loading: !result.done };
}

/** id -> newest watch time of a type, while `wanted`. */
export function useLastWatched(type, wanted) {
  return useLiveQuery(
    async () => (wanted ? loadLastWatched(db, type === 'series' ? 'series' : 'movie') : new Map()),
    ['lastWatched', type, wanted], new Map(), 0, 'vod_history',
  );
}

function readStored(key, fallback, parse) {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null) return fallback;
    const value = parse(text);
    return value === undefined ? fallback : value;
  } catch {
    return fallback;
  }
}

/** A value kept in local storage under `key`; `parse` turns the text back (undefined: use the fallback). */
export function useStoredValue(key, fallback, parse = (text) => text) {
  const parseRef = useRef(parse);
  parseRef.current = parse;
  const [value, setValue] = useState(() => readStored(key, fallback, parse));
  const [readKey, setReadKey] = useState(key);
  if (readKey !== key) {
    setReadKey(key);
    setValue(readStored(key, fallback, parseRef.current));
  }
  const store = useCallback((next) => {
    setValue((current) => {
      const resolved = typeof next === 'function' ? next(current) : next;
      try {
        window.localStorage.setItem(key, String(resolved));
      } catch {
        // kept for this page
      }
      return resolved;
    });
  }, [key]);
  return [value, store];
}

export const parseFlag = (text) => (text === 'true' ? true : text === 'false' ? false : undefined);
