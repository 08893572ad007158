import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DEFAULT_UPCOMING_LEAGUES } from '../client/index.js';
import {
  isUpcomingCacheStale, sameLeagues, setUpcomingFetchRunning, upcomingCache, upcomingFetchRunning, writeUpcomingCache,
} from './caches.js';
import { fetchUpcomingEvents } from './scoreboards.js';
import { START_DELAY_MS } from './useLiveScores.js';

const cacheCovers = (daysAhead, leagues) => {
  const cache = upcomingCache();
  return cache.events.length > 0 && !isUpcomingCacheStale() && sameLeagues(cache.leagues, leagues)
    && cache.daysAhead === daysAhead;
};

/**
 * The scheduled games of the next days, from the shared upcoming cache: a
 * fetch when enabled or when the days or leagues change (unless the cache
 * covers them and is from today and under 2 hours old), and when the page
 * shows again with a stale cache. No timer.
 */
export function useUpcomingGames({ daysAhead = 3, enabled = true, leagues = DEFAULT_UPCOMING_LEAGUES } = {}) {
  const { t } = useTranslation('sports');
  const [events, setEvents] = useState(() => upcomingCache().events);
  const [lastUpdated, setLastUpdated] = useState(() => upcomingCache().lastUpdated);
  const [loading, setLoading] = useState(() => upcomingCache().events.length === 0);
  const [error, setError] = useState(null);
  const running = useRef(false);
  const inputs = useRef({ daysAhead, leagues });
  inputs.current = { daysAhead, leagues };
  const key = [...new Set(leagues)].sort().join(',');

  const fetchGames = useCallback(async (forced) => {
    if (!forced && (running.current || upcomingFetchRunning())) return;
    running.current = true;
    setUpcomingFetchRunning(true);
    setLoading(true);
    setError(null);
    const { daysAhead: days, leagues: keys } = inputs.current;
    try {
      const result = await fetchUpcomingEvents(days, [...keys]);
      const cacheHasEvents = upcomingCache().events.length > 0;
      if (result.length === 0 && cacheHasEvents && !forced) return;
      const at = new Date();
      setEvents(result);
      setLastUpdated(at);
      if (result.length > 0 || forced || !cacheHasEvents) writeUpcomingCache(result, at, keys, days);
    } catch {
      setError(t('failedToLoadUpcomingGames'));
    } finally {
      setLoading(false);
      running.current = false;
      setUpcomingFetchRunning(false);
    }
  }, [t]);

  useEffect(() => {
    if (!enabled) return undefined;
    if (cacheCovers(daysAhead, inputs.current.leagues)) return undefined;
    const timer = setTimeout(() => {
      if (!cacheCovers(inputs.current.daysAhead, inputs.current.leagues)) fetchGames(false);
    }, START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [enabled, daysAhead, key, fetchGames]);

  useEffect(() => {
    if (!enabled) return undefined;
    const onVisibility = () => {
      if (!document.hidden && isUpcomingCacheStale()) fetchGames(false);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [enabled, fetchGames]);

  const refresh = useCallback(() => fetchGames(true), [fetchGames]);

  return { events, loading, error, lastUpdated, refresh };
}
