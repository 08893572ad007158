import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { addonHasResource } from './addresses.js';
import { fetchStreams as clientFetchStreams } from './client.js';
import { sortStreamsByAddon, streamCacheKey } from './streamList.js';

const MINUTE_MS = 60_000;
const IDLE = Object.freeze({ key: null, entries: [], pending: 0, done: false });

const addonSetKey = (addons) => (addons ?? [])
  .filter((addon) => addon?.enabled !== false)
  .map((addon) => String(addon.id))
  .sort()
  .join('\n');

/**
 * The streams of one title or episode, gathered from every enabled stream
 * addon and every extra source at once and shown as each answers.
 *
 * `request` {type, id} or null; `addons` the enabled addons (their order is
 * the order on screen, their set is what is asked); `extraSources` a list of
 * {key, fetchStreams (request) -> streams} whose streams stand after the
 * addons' in arrival order; `cache` a stream cache with `cacheEnabled` and
 * `cacheMinutes`; `fetchStreams` the client's fan-out.
 *
 * Answers {streams (as shown), arrivals (in arrival order), loading, pending,
 * done, key, refresh}. Answers for a request the list no longer shows are
 * dropped.
 */
export function useStreamList({
  request, addons, extraSources = [], cache, cacheEnabled = false, cacheMinutes = 5, fetchStreams = clientFetchStreams,
}) {
  const [state, setState] = useState(IDLE);
  const [refreshes, setRefreshes] = useState(0);
  const latest = useRef({});
  latest.current = { addons, extraSources, cache, cacheEnabled, cacheMinutes, fetchStreams };

  const key = request ? streamCacheKey(request) : null;
  const asked = addonSetKey(addons);
  const extraKey = extraSources.map((source) => source.key).join('\n');

  useEffect(() => {
    if (!request) {
      setState(IDLE);
      return undefined;
    }
    const now = latest.current;
    if (now.cacheEnabled && now.cache) {
      const hit = now.cache.get(key, Number(now.cacheMinutes) * MINUTE_MS);
      if (hit) {
        setState({ key, entries: hit, pending: 0, done: true });
        return undefined;
      }
    }
    let live = true;
    const sources = [
      ...(now.addons ?? []).filter((addon) => addon?.enabled !== false && addonHasResource(addon, 'stream')).map((addon) => ({
        extra: false,
        run: () => now.fetchStreams([addon], request.type, request.id),
      })),
      ...now.extraSources.map((source) => ({ extra: true, run: () => source.fetchStreams(request) })),
    ];
    let entries = [];
    let pending = sources.length;
    setState({ key, entries, pending, done: pending === 0 });
    for (const source of sources) {
      Promise.resolve()
        .then(source.run)
        .then((list) => (Array.isArray(list) ? list : []), () => [])
        .then((list) => {
          if (!live) return;
          entries = [...entries, ...list.filter(Boolean).map((stream) => ({ stream, extra: source.extra }))];
          pending -= 1;
          setState({ key, entries, pending, done: pending === 0 });
          const settings = latest.current;
          if (pending === 0 && settings.cacheEnabled && settings.cache) settings.cache.set(key, entries);
        });
    }
    return () => {
      live = false;
    };
    // The request is known by its key and the addons by the set asked, so a
    // new order only sorts again; the rest is read from `latest`.
  }, [key, asked, extraKey, refreshes]);

  const refresh = useCallback(() => {
    if (key) latest.current.cache?.delete(key);
    setRefreshes((count) => count + 1);
  }, [key]);

  const current = state.key === key ? state : { ...IDLE, key, done: !request };
  const streams = useMemo(() => {
    const fromAddons = current.entries.filter((entry) => !entry.extra).map((entry) => entry.stream);
    const fromExtras = current.entries.filter((entry) => entry.extra).map((entry) => entry.stream);
    return [...sortStreamsByAddon(fromAddons, addons), ...fromExtras];
  }, [current.entries, addons]);
  const arrivals = useMemo(() => current.entries.map((entry) => entry.stream), [current.entries]);

  return {
    key, streams, arrivals, pending: current.pending, done: current.done, loading: Boolean(request) && !current.done, refresh,
  };
}
