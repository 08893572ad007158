// What was watched from Stremio addons on this machine: the titles watched
// last (newest first, at most 20) and the progress of each episode. The
// store lives in memory; `bindWatchHistory` keeps it in the library's app_kv.
import { create } from 'zustand';

export const WATCH_HISTORY_KEY = 'stremio-watch-history';
export const HISTORY_LIMIT = 20;
/** From this fraction on a title or an episode counts as finished. */
export const FINISHED_FRACTION = 0.9;
const STREMIO_SOURCE = 'stremio';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const clampFraction = (fraction) => Math.min(1, Math.max(0, Number(fraction) || 0));

/** A stored value in any of its shapes -> {history, episodeProgress}, or null when it is none of them. */
export function readWatchHistory(value) {
  if (Array.isArray(value)) return { history: value, episodeProgress: {} };
  if (!isObject(value)) return null;
  const inner = Array.isArray(value.history) ? value : value.state;
  if (!isObject(inner) || !Array.isArray(inner.history)) return null;
  return { history: inner.history, episodeProgress: isObject(inner.episodeProgress) ? inner.episodeProgress : {} };
}

const withoutTitle = (history, metaId) => history.filter((entry) => entry?.metaId !== metaId);

/**
 * The store over `now` () -> ms and `library` ({recordEpisodeWatch,
 * deleteEpisodeHistory}: the library's episode history, whose failures are
 * ignored).
 */
export function createWatchHistoryStore({ now = Date.now, library = {} } = {}) {
  return create((set, get) => {
    const entryOf = (metaId) => get().history.find((entry) => entry?.metaId === metaId) ?? null;

    const putFirst = (entry) => set({ history: [entry, ...withoutTitle(get().history, entry.metaId)].slice(0, HISTORY_LIMIT) });

    const setEpisode = (videoId, record) => set({ episodeProgress: { ...get().episodeProgress, [videoId]: record } });

    return {
      history: [],
      episodeProgress: {},

      recordMovieWatch(metaId, name, poster, stream) {
        const old = entryOf(metaId);
        putFirst({
          metaId,
          type: 'movie',
          name,
          poster,
          progressFraction: old?.progressFraction ?? 0,
          watchedAt: now(),
          lastSelectedStream: stream ?? old?.lastSelectedStream ?? null,
        });
      },

      updateMovieProgress(metaId, fraction) {
        if (!entryOf(metaId)) return;
        set({
          history: get().history.map((entry) => (entry.metaId === metaId ? { ...entry, progressFraction: clampFraction(fraction) } : entry)),
        });
      },

      recordEpisodeStart(metaId, name, poster, videoId, season, episode, nextVideoId, nextSeason, nextEpisode, stream) {
        const old = entryOf(metaId);
        const progress = get().episodeProgress[videoId];
        const finished = progress?.finished === true;
        putFirst({
          metaId,
          type: 'series',
          name,
          poster,
          progressFraction: old?.progressFraction ?? 0,
          watchedAt: now(),
          lastSelectedStream: stream ?? old?.lastSelectedStream ?? null,
          lastWatchedVideoId: videoId,
          lastSeason: season,
          lastEpisode: episode,
          nextVideoId: finished ? nextVideoId ?? null : old?.nextVideoId ?? null,
          nextSeason: finished ? nextSeason ?? null : old?.nextSeason ?? null,
          nextEpisode: finished ? nextEpisode ?? null : old?.nextEpisode ?? null,
        });
        setEpisode(videoId, {
          videoId, metaId, season, episode, progressFraction: progress?.progressFraction ?? 0, finished, watchedAt: now(),
        });
      },

      updateEpisodeProgress(metaId, videoId, fraction, season, episode, nextVideoId, nextSeason, nextEpisode) {
        const progressFraction = clampFraction(fraction);
        const finished = progressFraction >= FINISHED_FRACTION;
        setEpisode(videoId, { videoId, metaId, season, episode, progressFraction, finished, watchedAt: now() });
        if (!entryOf(metaId)) return;
        set({
          history: get().history.map((entry) => (entry.metaId !== metaId ? entry : {
            ...entry,
            progressFraction,
            lastWatchedVideoId: videoId,
            lastSeason: season,
            lastEpisode: episode,
            nextVideoId: finished ? nextVideoId ?? null : null,
            nextSeason: finished ? nextSeason ?? null : null,
            nextEpisode: finished ? nextEpisode ?? null : null,
          })),
        });
      },

      getEpisodeWatched: (videoId) => get().episodeProgress[videoId]?.finished === true,

      getEpisodeProgressFraction: (videoId) => get().episodeProgress[videoId]?.progressFraction ?? 0,

      /** A finished episode becomes unwatched, any other one watched; the library's episode history follows. */
      async toggleEpisodeWatched(videoId, metaId, season, episode) {
        if (get().getEpisodeWatched(videoId)) {
          const episodeProgress = { ...get().episodeProgress };
          delete episodeProgress[videoId];
          set({ episodeProgress });
          await quietly(() => library.deleteEpisodeHistory?.(String(videoId)));
          return;
        }
        setEpisode(videoId, { videoId, metaId, season, episode, progressFraction: 1, finished: true, watchedAt: now() });
        await quietly(() => library.recordEpisodeWatch?.(String(videoId), metaId, STREMIO_SOURCE, season, episode, '', 0, 0));
      },

      /** Video id -> episode record, written in one change. */
      setEpisodesFinishedDirectly(records) {
        set({ episodeProgress: { ...get().episodeProgress, ...records } });
      },

      removeFromHistory(metaId) {
        set({ history: withoutTitle(get().history, metaId) });
      },

      clearHistory() {
        set({ history: [], episodeProgress: {} });
      },
    };
  });
}

/** Keeps the store in app_kv through `bindStoreToAppKv`; answers the binding. */
export function bindWatchHistory(store, bindStoreToAppKv) {
  return bindStoreToAppKv(
    WATCH_HISTORY_KEY,
    (text) => JSON.parse(text),
    (value) => store.setState(value),
    (state) => JSON.stringify({ history: state.history, episodeProgress: state.episodeProgress }),
    store.getState,
    store.subscribe,
    readWatchHistory,
  );
}
