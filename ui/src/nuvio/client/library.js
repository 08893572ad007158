// The active Nuvio profile's starred library and watch progress: the library
// pulled once per profile, titles added to it, the continue-watching row
// kept in local storage (a full pull once, then only new progress events),
// and the episode progress of a detail view.
import { create } from 'zustand';

export const LIBRARY_LIMIT = 500;
export const FULL_PROGRESS_LIMIT = 100;
export const DELTA_LIMIT = 900;
export const FINISHED_FRACTION = 0.9;
export const EPISODE_FINISHED_FRACTION = 0.92;
export const FORCED_REPEAT_MS = 5_000;
export const DELTA_REUSE_MS = 5_000;
export const ENRICH_RETRY_MS = 8_000;
export const ENRICH_RETRIES = 3;
export const REFRESH_INTERVAL_MS = 3 * 60_000;
const ENTRY_FIELDS = [
  'content_id', 'content_type', 'video_id', 'season', 'episode', 'position', 'duration', 'last_watched', 'progress_key',
];

export const cursorKey = (index) => `nuvio_cw_cursor_${index}`;
export const initializedKey = (index) => `nuvio_cw_initialized_${index}`;
export const entriesKey = (index) => `nuvio_cw_entries_${index}`;

const read = (storage, key) => {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
};
const write = (storage, key, value) => {
  try {
    storage?.setItem(key, value);
  } catch {
    // the cache is rebuilt by the next full pull
  }
};
const readEntries = (storage, index) => {
  try {
    const list = JSON.parse(read(storage, entriesKey(index)) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
};

const entryKey = (entry) => entry?.progress_key ?? entry?.video_id;
const pick = (entry) => Object.fromEntries(ENTRY_FIELDS.map((field) => [field, entry[field] ?? null]));
const contentType = (type) => (['series', 'show', 'tv'].includes(type) ? 'series' : 'movie');

/** Progress entries merged with delta events by key: "delete" removes, anything else replaces. */
export function mergeProgressDelta(entries, events) {
  const merged = new Map(entries.map((entry) => [entryKey(entry), entry]));
  for (const event of events) {
    const key = entryKey(event);
    if (key == null) continue;
    if (event.operation === 'delete') merged.delete(key);
    else merged.set(key, pick(event));
  }
  return [...merged.values()];
}

const isFinished = (entry) => Number(entry.duration) > 0 && Number(entry.position) / Number(entry.duration) >= FINISHED_FRACTION;
const newest = (list) => list.reduce((best, entry) => (
  best === null || Number(entry.last_watched ?? 0) > Number(best.last_watched ?? 0) ? entry : best), null);
const byEpisode = (a, b) => (Number(a.season) - Number(b.season)) || (Number(a.episode) - Number(b.episode));

/** Per title the entry the row shows: the newest unfinished one; for a series else its newest finished one, to be followed up. */
export function rowCandidates(entries) {
  const groups = new Map();
  for (const entry of entries) {
    if (!groups.has(entry.content_id)) groups.set(entry.content_id, []);
    groups.get(entry.content_id).push(entry);
  }
  const picked = [];
  for (const group of groups.values()) {
    const open = newest(group.filter((entry) => !isFinished(entry)));
    if (open) picked.push({ entry: open, upNext: false });
    else if (contentType(group[0].content_type) === 'series') picked.push({ entry: newest(group), upNext: true });
  }
  return picked;
}

const videoOf = (meta, entry) => (Array.isArray(meta?.videos) ? meta.videos : []).find((video) => (
  video?.id === entry.video_id
  || (Number(video?.season) === Number(entry.season) && Number(video?.episode ?? video?.number) === Number(entry.episode))));

/** The row item of one candidate with its meta (or null when a followed-up series has no next episode). */
export function enrichCandidate({ entry, upNext }, meta) {
  const base = {
    ...entry, name: meta.name ?? null, poster: meta.poster ?? null, background: meta.background ?? null, upNext: false,
  };
  if (!upNext) {
    const video = entry.season != null ? videoOf(meta, entry) : null;
    return video ? { ...base, episodeTitle: video.title ?? video.name ?? null, thumbnail: video.thumbnail ?? null } : base;
  }
  const episodes = (Array.isArray(meta.videos) ? meta.videos : [])
    .filter((video) => Number(video?.season) > 0 || Number(video?.season) === 0)
    .map((video) => ({ ...video, episode: video.episode ?? video.number }))
    .sort(byEpisode);
  const next = episodes.find((video) => byEpisode(video, entry) > 0);
  if (!next) return null;
  return {
    ...base,
    video_id: next.id ?? `${entry.content_id}:${next.season}:${next.episode}`,
    season: Number(next.season),
    episode: Number(next.episode),
    position: 0,
    duration: 0,
    episodeTitle: next.title ?? next.name ?? null,
    thumbnail: next.thumbnail ?? meta.background ?? meta.poster ?? null,
    upNext: true,
  };
}

const placeholder = (entry) => ({ ...entry, name: `Content ID: ${entry.content_id}`, placeholder: true });
const newestFirst = (list) => [...list].sort((a, b) => Number(b.last_watched ?? 0) - Number(a.last_watched ?? 0));

/** Episode progress of one title: video id -> {fraction, finished}. */
export function episodeProgressOf(entries, contentId) {
  const progress = new Map();
  for (const entry of entries) {
    if (entry?.content_id !== contentId) continue;
    const duration = Number(entry.duration);
    const fraction = duration > 0 ? Math.min(1, Math.max(0, Number(entry.position) / duration)) : 0;
    progress.set(entry.video_id, { fraction, finished: fraction >= EPISODE_FINISHED_FRACTION, season: entry.season, episode: entry.episode });
  }
  return progress;
}

/**
 * deps: `auth` (the account store), `api` (createNuvioApi), `storage`,
 * `fetchMeta` (type, id) -> meta|null (the enabled Nuvio addons'),
 * `tmdbLookup` (type, id) -> {name, poster, background}|null, `now`,
 * `later` (callback, ms) -> cancel.
 *
 * Answers {library, continueWatching}: two stores.
 */
export function createNuvioLibrary({
  auth, api, storage, fetchMeta = async () => null, tmdbLookup = async () => null, now = () => Date.now(),
  later = (callback, ms) => {
    const timer = setTimeout(callback, ms);
    return () => clearTimeout(timer);
  },
}) {
  const signedIn = () => {
    const { token, activeProfile } = auth.getState();
    return token && activeProfile ? { token, index: activeProfile.profile_index } : null;
  };
  let libraryRun = null;

  const library = create((set, get) => ({
    items: [],
    loadedFor: null,
    loading: false,

    /** The library once per profile; a pull in progress is shared. */
    pullLibrary() {
      const who = signedIn();
      if (!who) return Promise.resolve([]);
      if (get().loadedFor === who.index) return Promise.resolve(get().items);
      if (libraryRun) return libraryRun;
      set({ loading: true });
      libraryRun = api.pullLibrary(who.token, who.index, LIBRARY_LIMIT, 0)
        .then((items) => {
          set({ items, loadedFor: who.index });
          return items;
        })
        .finally(() => {
          libraryRun = null;
          set({ loading: false });
        });
      return libraryRun;
    },

    isInLibrary: (id) => get().items.some((item) => item.content_id === id),

    /** Puts a title first in the library and saves the whole list. */
    async addToLibrary(meta) {
      const who = signedIn();
      if (!who || !meta?.id) return;
      if (get().loadedFor !== who.index) await get().pullLibrary();
      if (get().isInLibrary(meta.id)) return;
      const item = {
        content_id: meta.id, content_type: contentType(meta.type), name: meta.name ?? '', poster: meta.poster ?? null,
        poster_shape: 'POSTER', background: meta.background ?? null, description: null, release_info: null,
        imdb_rating: null, genres: [], addon_base_url: null, added_at: now(),
      };
      const items = [item, ...get().items];
      await api.pushLibrary(who.token, who.index, items);
      set({ items });
    },

    reset: () => set({ items: [], loadedFor: null }),
  }));

  const tmdbCache = new Map();
  const tmdbOf = async (type, id) => {
    const key = `${type}:${id}`;
    if (!tmdbCache.has(key)) tmdbCache.set(key, Promise.resolve().then(() => tmdbLookup(type, id)).catch(() => null));
    return tmdbCache.get(key);
  };

  let cwRun = null;
  let lastStart = -Infinity;
  let lastDelta = -Infinity;
  let cancelRetry = () => {};

  const continueWatching = create((set, get) => {
    async function enrich(entries, attempt) {
      const items = [];
      for (const candidate of rowCandidates(entries)) {
        const type = contentType(candidate.entry.content_type);
        let meta = null;
        try {
          meta = await fetchMeta(type, candidate.entry.content_id);
        } catch {
          meta = null;
        }
        if (meta) {
          const item = enrichCandidate(candidate, meta);
          if (item) items.push(item);
          continue;
        }
        const found = await tmdbOf(type, candidate.entry.content_id);
        items.push(found ? { ...candidate.entry, ...found, upNext: false } : { ...candidate.entry, name: null, upNext: false });
      }
      const sorted = newestFirst(items);
      set({ items: sorted.map((item) => (item.name ? item : placeholder(item))) });
      if (sorted.some((item) => !item.name) && attempt < ENRICH_RETRIES) {
        cancelRetry();
        cancelRetry = later(() => enrich(get().entries, attempt + 1).catch(() => {}), ENRICH_RETRY_MS);
      }
    }

    async function pull(who) {
      const { index, token } = who;
      const libraryPull = library.getState().pullLibrary().catch(() => []);
      const stored = readEntries(storage, index);
      const inMemory = get().profile === index ? get().entries : [];
      let entries;
      if (read(storage, initializedKey(index)) !== 'true' || (stored.length === 0 && inMemory.length === 0)) {
        const cursor = await api.progressCursor(token, index).catch(() => 0);
        entries = await api.pullProgress(token, index, FULL_PROGRESS_LIMIT);
        write(storage, cursorKey(index), String(cursor));
        write(storage, initializedKey(index), 'true');
        write(storage, entriesKey(index), JSON.stringify(entries));
      } else {
        entries = inMemory.length > 0 ? inMemory : stored;
        if (!(now() - lastDelta < DELTA_REUSE_MS && entries.length > 0)) {
          lastDelta = now();
          const cursor = Number(read(storage, cursorKey(index))) || 0;
          const events = await api.progressDelta(token, index, cursor, DELTA_LIMIT);
          if (events.length > 0) {
            const highest = events.reduce((top, event) => Math.max(top, Number(event.event_id) || 0), cursor);
            if (highest > cursor) write(storage, cursorKey(index), String(highest));
            entries = mergeProgressDelta(entries, events);
            write(storage, entriesKey(index), JSON.stringify(entries));
          }
        }
      }
      set({ entries, profile: index });
      if (entries.length === 0) set({ items: [] });
      else {
        if (get().items.length === 0) set({ items: newestFirst(entries).map(placeholder) });
        await enrich(entries, 0);
      }
      await libraryPull;
    }

    return {
      entries: [],
      items: [],
      profile: null,
      loading: false,

      /** Pulls the row again; see the forced and unforced rules above. */
      refreshContinueWatching(force = false) {
        const who = signedIn();
        if (!who) return Promise.resolve();
        if (force && now() - lastStart < FORCED_REPEAT_MS) return cwRun ?? Promise.resolve();
        if (!force && get().profile === who.index && library.getState().loadedFor === who.index) return cwRun ?? Promise.resolve();
        if (cwRun) return cwRun;
        lastStart = now();
        set({ loading: true });
        cwRun = pull(who).catch(() => {}).finally(() => {
          cwRun = null;
          set({ loading: false });
        });
        return cwRun;
      },

      reset() {
        cancelRetry();
        set({ entries: [], items: [], profile: null });
      },
    };
  });

  return { library, continueWatching };
}

/** The detail view's episode progress of one title, pulled (limit 500) from the profile. */
export async function fetchEpisodeProgress({ auth, api }, contentId) {
  const { token, activeProfile } = auth.getState();
  if (!token || !activeProfile) return new Map();
  return episodeProgressOf(await api.pullProgress(token, activeProfile.profile_index, LIBRARY_LIMIT), contentId);
}

/** Saves one episode as watched. */
export async function markEpisodeWatched({ auth, api, now = () => Date.now() }, { contentId, type, videoId, season, episode }) {
  const { token, activeProfile } = auth.getState();
  if (!token || !activeProfile) return;
  await api.pushProgress(token, activeProfile.profile_index, [{
    content_id: contentId, content_type: contentType(type), video_id: videoId, season, episode, position: 0, duration: 0,
    last_watched: now(), progress_key: `${contentId}_s${season}e${episode}`,
  }]);
}

/**
 * The row's triggers: a sign-in or profile change (unforced), the event
 * "kemra:nuvio-sync-required" (forced) and every three minutes while the page
 * is visible (forced). Answers the stop.
 */
export function watchContinueWatching({ auth, library, continueWatching, target = globalThis.window, page = globalThis.document }) {
  const refresh = (force) => continueWatching.getState().refreshContinueWatching(force);
  let profile = auth.getState().activeProfile?.profile_index ?? null;
  let token = auth.getState().token;
  const stopAuth = auth.subscribe((state) => {
    const nextProfile = state.activeProfile?.profile_index ?? null;
    if (nextProfile === profile && state.token === token) return;
    profile = nextProfile;
    token = state.token;
    library.getState().reset();
    continueWatching.getState().reset();
    refresh(false);
  });
  const onRequired = () => refresh(true);
  target?.addEventListener?.('kemra:nuvio-sync-required', onRequired);
  const timer = setInterval(() => {
    if (page?.visibilityState !== 'hidden') refresh(true);
  }, REFRESH_INTERVAL_MS);
  refresh(false);
  return () => {
    stopAuth();
    target?.removeEventListener?.('kemra:nuvio-sync-required', onRequired);
    clearInterval(timer);
  };
}
