import { episodeCache, isEpisodeCacheStale } from './episodeCache.js';
import { tvmazeRequestQueue } from './requestQueue.js';
import { isUpcomingEpisode } from './upcoming.js';

const byAirDate = (a, b) => {
  if (a.airdate === b.airdate) return 0;
  return a.airdate < b.airdate ? -1 : 1;
};

/** Which tracked shows the cache answers for (`fresh`: id -> episodes) and which must be fetched again. */
export function planNextEpisodes(shows, { cache = episodeCache, now = Date.now() } = {}) {
  const fresh = {};
  const stale = [];
  for (const show of shows) {
    const entry = cache.get(show.tvmaze_id);
    if (entry && !isEpisodeCacheStale(entry, now)) fresh[show.tvmaze_id] = Array.isArray(entry.episodes) ? entry.episodes : [];
    else stale.push(show.tvmaze_id);
  }
  return { fresh, stale };
}

/**
 * Fetches the upcoming episodes of the `stale` shows through the page's queue
 * and stores them in the cache, which is written back once the queue is idle.
 * A failed show keeps what the cache had. Answers id -> episodes.
 */
export async function fetchNextEpisodes(stale, { load, cache = episodeCache, queue = tvmazeRequestQueue, clock = () => Date.now() }) {
  const lists = {};
  await Promise.all(stale.map((tvmazeId) => queue.add(async () => {
    try {
      const answer = await load(tvmazeId);
      const now = clock();
      const episodes = (answer?.episodes ?? [])
        .filter((episode) => episode?.airdate && isUpcomingEpisode(episode, now))
        .sort(byAirDate);
      cache.set(tvmazeId, { episodes, nextAirDate: episodes[0]?.airdate ?? null, lastFetched: now });
      lists[tvmazeId] = episodes;
    } catch {
      lists[tvmazeId] = cache.get(tvmazeId)?.episodes ?? [];
    }
  })));
  await queue.whenIdle();
  cache.save();
  return lists;
}
