import { useMemo } from 'react';
import { db } from '../library/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { useDataVersion } from './dataVersion.jsx';

/** The source records of the storage bridge, or null when there is none or it gave no list. */
export async function readSources() {
  if (!window.storage?.getSources) return null;
  const answer = await window.storage.getSources();
  return answer?.success === false || !Array.isArray(answer?.data) ? null : answer.data;
}

export const isSourceEnabled = (source) => source?.enabled !== false;

/** Set of enabled source ids, or null while not loaded (no bridge or no list). */
export function useEnabledSourceIds() {
  const { version } = useDataVersion();
  const sources = useLiveQuery(() => readSources(), ['enabledSources', version], null, 0, 'sourcesMeta');
  const key = sources ? sources.filter(isSourceEnabled).map((s) => String(s.id)).join('\n') : null;
  return useMemo(() => (key === null ? null : new Set(key ? key.split('\n') : [])), [key]);
}

let namesCache = { version: -1, map: null };

/** Map source id -> name of the enabled sources, "local" -> "Local" first; null while loading. */
export function useSourceNames() {
  const { version } = useDataVersion();
  return useLiveQuery(async () => {
    if (namesCache.version === version && namesCache.map) return namesCache.map;
    const sources = await readSources();
    if (!sources) return null;
    const map = new Map([['local', 'Local']]);
    for (const source of sources.filter(isSourceEnabled)) map.set(String(source.id), source.name ?? String(source.id));
    namesCache = { version, map };
    return map;
  }, ['sourceNames', version], namesCache.version === version ? namesCache.map : null, 0, 'sourcesMeta');
}

/** All rows of `sourcesMeta`. */
export function useSourcesMeta() {
  return useLiveQuery(() => db.query('SELECT * FROM sourcesMeta'), ['sourcesMeta'], [], 0, 'sourcesMeta');
}

/** The number of channels in the library, or null while it is being counted. */
export function useLibraryChannelCount() {
  return useLiveQuery(async () => {
    const [row] = await db.query('SELECT COUNT(*) AS n FROM channels');
    return Number(row?.n ?? 0);
  }, ['channelCount'], null, 0, 'channels');
}

/** The number of channels in the library (0 while loading). */
export function useChannelCount() {
  return useLibraryChannelCount() ?? 0;
}
