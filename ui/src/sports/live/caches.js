// The page-wide score caches. Every view that shows live scores (the live tab,
// the home widgets, the favourites, the phone remote) reads one shared cache,
// so that they agree and the service is asked once. They are kept on the
// window so that separately loaded chunks of the page share them too.
import { isLiveOrStarted } from '../records/index.js';

export const LIVE_FRESH_MS = 30_000;
export const IDLE_FRESH_MS = 300_000;
export const LEAGUE_DUE_MS = 300_000;
export const UPCOMING_STALE_MS = 7_200_000;

/** The live cache: {events, lastUpdated (Date or null), leagues (keys or null)}. */
export function liveCache() {
  window.__sportsCache ??= { events: [], lastUpdated: null, leagues: null };
  return window.__sportsCache;
}

function liveListeners() {
  window.__sportsCacheListeners ??= new Set();
  return window.__sportsCacheListeners;
}

/** Per league: {lastFetched (ms), hasLive}. */
export function leagueBook() {
  window.__sportsLeaguesCache ??= {};
  return window.__sportsLeaguesCache;
}

export const liveFetchRunning = () => window.__sportsFetching === true;
export const setLiveFetchRunning = (running) => { window.__sportsFetching = running; };

/**
 * The pause between two batches of league fetches, when one was set for the
 * page (a measurement takes it to 0); null: the fetches' own pacing.
 */
export const batchPauseOverride = () => window.__sportsBatchPauseMs ?? null;
export const setBatchPauseOverride = (ms) => { window.__sportsBatchPauseMs = ms; };

/** Writes the live cache and tells every listener. */
export function writeLiveCache(events, lastUpdated, leagues) {
  const cache = liveCache();
  cache.events = events;
  cache.lastUpdated = lastUpdated;
  cache.leagues = leagues ? [...leagues] : null;
  for (const listener of [...liveListeners()]) {
    try {
      listener(cache);
    } catch {
      // one listener's fault does not keep the others uninformed
    }
  }
}

/** Calls `listener(cache)` after every write; answers the unsubscribe. */
export function subscribeLiveCache(listener) {
  const listeners = liveListeners();
  listeners.add(listener);
  return () => { listeners.delete(listener); };
}

export const getCachedLiveEvents = () => liveCache().events;

/** The cache's age limit: short while anything cached is under way. */
export const liveFreshness = (events = liveCache().events) => (events.some((event) => isLiveOrStarted(event)) ? LIVE_FRESH_MS : IDLE_FRESH_MS);

export function isLiveCacheFresh() {
  const { lastUpdated, events } = liveCache();
  if (!lastUpdated) return false;
  return Date.now() - new Date(lastUpdated).getTime() < liveFreshness(events);
}

/** `callback(events)` after every write of the live cache; answers the unsubscribe. */
export function subscribeLiveEvents(callback) {
  return subscribeLiveCache((cache) => callback(cache.events));
}

/** A league needs fetching again when it had a game under way, was never fetched, or was fetched over 5 minutes ago. */
export function isLeagueDue(key, now = Date.now()) {
  const entry = leagueBook()[key];
  return !entry || entry.hasLive || now - entry.lastFetched > LEAGUE_DUE_MS;
}

/** Today's key of the upcoming cache: local year, month from 0 and day. */
export const localDayKey = (date = new Date()) => `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;

/** The upcoming cache: {events, lastUpdated, leagues, daysAhead, cachedDate}. */
export function upcomingCache() {
  window.__upcomingCache ??= { events: [], lastUpdated: null, leagues: null, daysAhead: 3, cachedDate: '' };
  return window.__upcomingCache;
}

export const upcomingFetchRunning = () => window.__upcomingFetching === true;
export const setUpcomingFetchRunning = (running) => { window.__upcomingFetching = running; };

export function isUpcomingCacheStale() {
  const { lastUpdated, cachedDate } = upcomingCache();
  if (!lastUpdated) return true;
  if (Date.now() - new Date(lastUpdated).getTime() >= UPCOMING_STALE_MS) return true;
  return cachedDate !== localDayKey();
}

export function writeUpcomingCache(events, lastUpdated, leagues, daysAhead) {
  Object.assign(upcomingCache(), {
    events, lastUpdated, leagues: [...leagues], daysAhead, cachedDate: localDayKey(new Date(lastUpdated)),
  });
}

/** The same leagues, in any order. */
export function sameLeagues(a, b) {
  if (!Array.isArray(a) || !Array.isArray(b)) return false;
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((key) => right.has(key));
}
