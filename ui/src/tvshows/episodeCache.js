// The tracked shows' upcoming episodes as last fetched, kept across page loads so
// that opening My Shows again within a day asks TVmaze for nothing.
export const EPISODE_CACHE_KEY = 'tvmaze_episode_cache';

const DAY_MS = 86_400_000;

/** Milliseconds of the date's midnight UTC (the first ten characters, YYYY-MM-DD), or NaN. */
export function utcMidnightOf(airdate) {
  if (typeof airdate !== 'string' || !/^\d{4}-\d{2}-\d{2}/.test(airdate)) return Number.NaN;
  return Date.parse(`${airdate.slice(0, 10)}T00:00:00Z`);
}

/**
 * True once the entry is a day old, or once its next air date (its midnight
 * UTC) lies more than a day behind: the episode it names has gone.
 */
export function isEpisodeCacheStale(entry, now = Date.now()) {
  if (!entry || !Number.isFinite(entry.lastFetched)) return true;
  if (now - entry.lastFetched >= DAY_MS) return true;
  if (entry.nextAirDate) {
    const midnight = utcMidnightOf(entry.nextAirDate);
    if (Number.isFinite(midnight) && now > midnight + DAY_MS) return true;
  }
  return false;
}

function readStored(storage) {
  try {
    const parsed = JSON.parse(storage?.getItem(EPISODE_CACHE_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/**
 * The cache object, read from `storage` on first use and kept in memory;
 * `save` writes it back whole. Entries of removed shows stay.
 */
export function createEpisodeCache(storage) {
  let entries = null;
  const all = () => {
    entries ??= readStored(storage);
    return entries;
  };
  return {
    get: (tvmazeId) => all()[String(tvmazeId)] ?? null,
    set: (tvmazeId, entry) => { all()[String(tvmazeId)] = entry; },
    /** Writes the whole object; a full or refused storage is no reason to stop, the memory copy serves. */
    save() {
      try {
        storage?.setItem(EPISODE_CACHE_KEY, JSON.stringify(all()));
        return true;
      } catch {
        return false;
      }
    },
  };
}

const pageStorage = () => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

/** The page's one episode cache: it outlives the calendar view's mounts. */
export const episodeCache = createEpisodeCache(pageStorage());
