// The Favourites tab's arithmetic and its page-wide details cache: keys, the
// games that concern a favourite, today's games, card order, and team details
// fetched in small batches with identical fetches shared.
import { loadTeamDetails, loadTeamSchedule } from '../../records/loaders.js';
import { isLiveOrStarted } from '../../records/events.js';
import { teamLeagueOf } from '../../favorites/inference.js';

export const LIVE_TTL_MS = 30_000;
export const IDLE_TTL_MS = 300_000;
export const DETAILS_BATCH = 3;
export const BATCH_PAUSE_MS = 500;
export const STREAM_LIMIT = 15;

const lower = (value) => String(value ?? '').trim().toLowerCase();

/** A favourite's league: the stored one, else the inferred one; '' without either. */
export const favoriteLeague = (favorite) => lower(favorite?.leagueId) || lower(teamLeagueOf(favorite ?? {}));

/** The key of a favourite in the cache and in lists. */
export function favoriteKey(favorite) {
  const league = favoriteLeague(favorite);
  if (league) return `${league}-${favorite.id}`;
  const slug = lower(favorite?.name || 'unknown').replace(/[^a-z0-9]+/g, '-');
  return `unknown-${favorite?.id}-${slug}`;
}

const eventLeague = (event) => lower(event?.league?.id) || lower(event?.homeTeam?.leagueId) || lower(event?.awayTeam?.leagueId);

/** Whether the game is one of this favourite's: its team, in its league. */
export function concerns(event, favorite) {
  const league = favoriteLeague(favorite);
  const theirs = eventLeague(event);
  const id = String(favorite?.id);
  return Boolean(league) && league === theirs && (String(event?.homeTeam?.id) === id || String(event?.awayTeam?.id) === id);
}

const upcoming = (event, now) => event?.status === 'scheduled' && new Date(event.startTime).getTime() > now;

/** {live, next} of a favourite from the live scores, the next game falling back to the cached details'. */
export function favoriteEvents(favorite, events, details, now = Date.now()) {
  const own = events.filter((event) => concerns(event, favorite));
  const live = own.find((event) => isLiveOrStarted(event, now));
  let next = own.find((event) => upcoming(event, now));
  if (!next && upcoming(details?.nextEvent, now)) next = details.nextEvent;
  return { live, next };
}

/** Today's games of the favourites in stored order, each game once. */
export function todayGames(favorites, eventsOf, now = Date.now()) {
  const end = new Date(now);
  end.setHours(23, 59, 59, 999);
  const games = [];
  const taken = new Set();
  for (const favorite of favorites) {
    const { live, next } = eventsOf(favorite);
    let game;
    if (live) game = { event: live, live: true };
    else if (next && upcoming(next, now) && new Date(next.startTime).getTime() <= end.getTime()) game = { event: next, live: false };
    if (!game || taken.has(game.event.id)) continue;
    taken.add(game.event.id);
    games.push(game);
  }
  return games;
}

/** Pinned first, then live, otherwise stored order. */
export function displayOrder(favorites, isLive) {
  const rank = (favorite) => (favorite.isPinned ? 0 : isLive(favorite) ? 1 : 2);
  return favorites.map((favorite, index) => ({ favorite, index }))
    .sort((a, b) => rank(a.favorite) - rank(b.favorite) || a.index - b.index)
    .map(({ favorite }) => favorite);
}

/** The display order after dragging the card at `from` onto the card at `to`. */
export function moveCard(list, from, to) {
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

const pageGlobal = () => globalThis;

/** The page-wide details cache: favourite key -> {details, fetchedAt, live}. */
export function detailsCache() {
  const root = pageGlobal();
  if (!(root.__sportsFavoritesCache instanceof Map)) root.__sportsFavoritesCache = new Map();
  return root.__sportsFavoritesCache;
}

function inFlight() {
  const root = pageGlobal();
  if (!(root.__sportsFavoritesInFlight instanceof Map)) root.__sportsFavoritesInFlight = new Map();
  return root.__sportsFavoritesInFlight;
}

const softly = (promise, empty) => promise.catch(() => empty);

/** A team's details with its next scheduled game; a fetch already under way for the same team is shared. */
export function fetchFavoriteDetails(league, teamId, now = Date.now) {
  const key = `${lower(league)}-${teamId}`;
  const pending = inFlight();
  if (pending.has(key)) return pending.get(key);
  const request = Promise.all([
    softly(loadTeamDetails(teamId, lower(league), false), null),
    softly(loadTeamSchedule(teamId, lower(league)), null),
  ]).then(([details, schedule]) => {
    if (!details) return null;
    const next = (schedule?.upcoming ?? []).find((event) => upcoming(event, now()));
    if (next) return { ...details, nextEvent: next };
    if (details.nextEvent && !upcoming(details.nextEvent, now())) {
      const { nextEvent: _gone, ...rest } = details;
      return rest;
    }
    return details;
  }).finally(() => pending.delete(key));
  pending.set(key, request);
  return request;
}

/** Whether a cached entry is past its time to live. */
export function isStale(entry, liveNow, now) {
  if (!entry) return true;
  return now - entry.fetchedAt >= (liveNow ? LIVE_TTL_MS : IDLE_TTL_MS);
}

/**
 * Refreshes the stale favourites in batches of three with a pause between
 * batches; `onBatch` receives each batch's results. The returned function
 * stops the batches not yet started.
 */
export function refreshDetails(favorites, { isLive, onBatch, now = Date.now, wait }) {
  const cache = detailsCache();
  const stale = favorites.filter((favorite) => isStale(cache.get(favoriteKey(favorite)), isLive(favorite), now()));
  let stopped = false;
  const pause = wait ?? ((ms) => new Promise((resolve) => { setTimeout(resolve, ms); }));
  (async () => {
    for (let i = 0; i < stale.length && !stopped; i += DETAILS_BATCH) {
      if (i > 0) {
        await pause(BATCH_PAUSE_MS);
        if (stopped) return;
      }
      const batch = stale.slice(i, i + DETAILS_BATCH);
      const results = await Promise.all(batch.map(async (favorite) => {
        const league = favoriteLeague(favorite);
        const live = isLive(favorite);
        if (!league || favorite.needsLeagueResolution) return { key: favoriteKey(favorite), details: null, live: false };
        return { key: favoriteKey(favorite), details: await fetchFavoriteDetails(league, favorite.id, now), live };
      }));
      for (const result of results) cache.set(result.key, { details: result.details, fetchedAt: now(), live: result.live });
      if (!stopped) onBatch(results);
    }
  })();
  return () => { stopped = true; };
}

/** The cached details the tab starts from: entries under a proper key only. */
export function initialDetails() {
  const cache = detailsCache();
  const shown = {};
  for (const [key, entry] of [...cache.entries()]) {
    if (key.includes('-')) shown[key] = entry.details;
    else cache.delete(key);
  }
  return shown;
}
