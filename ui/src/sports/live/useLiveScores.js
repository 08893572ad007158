import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DEFAULT_LIVE_LEAGUES } from '../client/index.js';
import { isLiveOrStarted } from '../records/index.js';
import {
  isLeagueDue, isLiveCacheFresh, leagueBook, liveCache, liveFetchRunning, sameLeagues, setLiveFetchRunning,
  subscribeLiveCache, writeLiveCache,
} from './caches.js';
import { fetchLiveScores, fetchLiveScoresSubset } from './scoreboards.js';

export const LIVE_POLL_MS = 30_000;
export const START_DELAY_MS = 100;

const leaguesKey = (leagues) => [...new Set(leagues)].sort().join(',');

// Nothing to fetch when the cache already holds fresh games of the same leagues.
const cacheCovers = (leagues) => {
  const cache = liveCache();
  return cache.events.length > 0 && isLiveCacheFresh() && sameLeagues(cache.leagues, leagues);
};

/**
 * Today's games of the leagues, from the shared live cache, kept fresh: a
 * fetch when enabled or when the leagues change (unless the cache is fresh
 * for them), a poll every `pollingInterval` while a game is under way or none
 * is known, none while the page is hidden, and a fetch when the page shows
 * again with an old cache. Polls fetch again only the leagues that are due.
 */
export function useLiveScores({ pollingInterval = LIVE_POLL_MS, enabled = true, leagues = DEFAULT_LIVE_LEAGUES } = {}) {
  const { t } = useTranslation('sports');
  const [events, setEvents] = useState(() => liveCache().events);
  const [lastUpdated, setLastUpdated] = useState(() => liveCache().lastUpdated);
  const [loading, setLoading] = useState(() => liveCache().events.length === 0);
  const [error, setError] = useState(null);
  const [progress, setProgress] = useState(null);

  const eventsRef = useRef(events);
  const leaguesRef = useRef(leagues);
  leaguesRef.current = leagues;
  const running = useRef(false);
  const startedFor = useRef(null);
  const key = leaguesKey(leagues);

  const show = useCallback((list, at) => {
    eventsRef.current = list;
    setEvents(list);
    setLastUpdated(at);
  }, []);

  // Every write of the cache, by any hook, is shown here too.
  useEffect(() => subscribeLiveCache((cache) => show(cache.events, cache.lastUpdated)), [show]);

  const anotherRunning = () => running.current || liveFetchRunning();

  const fetchScores = useCallback(async ({ forced, incremental }) => {
    if (!forced && anotherRunning()) return;
    running.current = true;
    setLiveFetchRunning(true);
    if (forced) setLoading(true);
    setError(null);
    const hookLeagues = [...leaguesRef.current];
    try {
      const base = eventsRef.current.length > 0 ? eventsRef.current : liveCache().events;
      const due = incremental ? hookLeagues.filter((league) => isLeagueDue(league)) : hookLeagues;
      setProgress({ completed: 0, total: due.length > 0 ? due.length : hookLeagues.length });
      let partialHadEvents = false;
      const onProgress = (partial, _batch, _batches, completed, total) => {
        if (partial.length > 0) partialHadEvents = true;
        setProgress({ completed, total });
        if (partial.length > 0 || liveCache().events.length === 0) {
          const at = new Date();
          show(partial, at);
          writeLiveCache(partial, at, hookLeagues);
        }
      };
      const result = incremental && due.length < hookLeagues.length
        ? await fetchLiveScoresSubset(due, base, onProgress)
        : await fetchLiveScores(hookLeagues, onProgress, base);
      // Only the leagues asked again get a new fetch time: a quiet league is asked again 5 minutes after its
      // last answer, however often the games under way are polled meanwhile.
      const book = leagueBook();
      const fetchedAt = Date.now();
      const asked = new Set(incremental && due.length < hookLeagues.length ? due : hookLeagues);
      for (const league of hookLeagues) {
        book[league] = {
          lastFetched: asked.has(league) || !book[league] ? fetchedAt : book[league].lastFetched,
          hasLive: result.some((event) => event.league?.id === league && isLiveOrStarted(event)),
        };
      }
      const cacheHasEvents = liveCache().events.length > 0;
      // An empty answer does not wipe games already shown, unless asked for.
      if (result.length === 0 && cacheHasEvents && !forced && !partialHadEvents) return;
      if (result.length > 0 || forced || !cacheHasEvents) {
        const at = new Date();
        show(result, at);
        writeLiveCache(result, at, hookLeagues);
      }
    } catch {
      setError(t('failedToLoadScores'));
    } finally {
      setLoading(false);
      setProgress(null);
      running.current = false;
      setLiveFetchRunning(false);
    }
  }, [show, t]);

  useEffect(() => {
    if (!enabled) return undefined;
    if (cacheCovers(leaguesRef.current) || startedFor.current === key) return undefined;
    const timer = setTimeout(() => {
      // A start skipped for a fetch under way is not marked, so the next change of inputs tries again.
      if (cacheCovers(leaguesRef.current) || anotherRunning()) return;
      startedFor.current = key;
      fetchScores({ forced: false, incremental: false });
    }, START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [enabled, key, fetchScores]);

  const isPolling = enabled && (events.length === 0 || events.some((event) => isLiveOrStarted(event)));
  useEffect(() => {
    if (!isPolling) return undefined;
    const timer = setInterval(() => {
      if (document.hidden) return;
      fetchScores({ forced: false, incremental: true });
    }, pollingInterval);
    return () => clearInterval(timer);
  }, [isPolling, pollingInterval, fetchScores]);

  useEffect(() => {
    if (!enabled) return undefined;
    const onVisibility = () => {
      if (document.hidden) return;
      if (!liveCache().lastUpdated || !isLiveCacheFresh()) fetchScores({ forced: false, incremental: true });
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [enabled, fetchScores]);

  const refresh = useCallback(() => fetchScores({ forced: true, incremental: false }), [fetchScores]);

  return { events, loading, error, lastUpdated, refresh, isPolling, progress };
}
