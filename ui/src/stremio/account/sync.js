// Keeping the Stremio account and this machine in step: the sync run (addons,
// library, progress), the progress report while a stream plays, the
// continue-watching dismissal and the account writes that follow library
// changes. Every account write here carries the account's item shape.
import { libraryRecordOf } from './library.js';
import { decodeStremioWatched, encodeStremioWatched } from './watched.js';
import { FINISHED_FRACTION } from './watchHistory.js';

const STREMIO_SOURCE = 'stremio';
// Running times assumed where nothing better is known: a film, an episode.
export const ASSUMED_MOVIE_MS = 7_200_000;
export const ASSUMED_EPISODE_MS = 2_700_000;

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));
const isSeries = (type) => type === 'series';
const hasEpisode = (video) => video?.season != null && video?.episode != null;
const watchedText = (state) => (typeof state?.watched === 'string' && state.watched !== '' ? state.watched : null);

/** The account item with this id replaced by `item`, or `item` added at the end. */
export function replaceItem(items, item) {
  const list = Array.isArray(items) ? items : [];
  const at = list.findIndex((entry) => entry?._id === item._id);
  if (at < 0) return [...list, item];
  return list.map((entry, i) => (i === at ? item : entry));
}

/** Season and episode of a state: the last two parts of its video id when it has three or more, else its own fields. */
export function episodeOfState(state) {
  const parts = String(state?.video_id ?? '').split(':');
  if (parts.length >= 3) return { season: Number(parts.at(-2)), episode: Number(parts.at(-1)) };
  return { season: Number(state?.season), episode: Number(state?.episode) };
}

const byEpisode = (a, b) => Number(a.season) - Number(b.season) || Number(a.episode) - Number(b.episode);

/** The video after (season, episode) in season-then-episode order, or null. */
export function nextVideoAfter(videos, season, episode) {
  const ordered = (Array.isArray(videos) ? videos : []).filter(hasEpisode).sort(byEpisode);
  return ordered.find((video) => byEpisode(video, { season, episode }) > 0) ?? null;
}

/**
 * deps: `auth`, `library`, `watch` (the three stores), `api` (the account
 * client), `addons` (the addon link: mergeAddons (account entries),
 * accountEntries () -> [{transportUrl, manifest}], markPositionsSynced (),
 * enabledAddons () -> list, fetchMeta (addons, type, id)), `history` (the
 * library's watch history functions), `now` () -> ms, `t` (key, options) ->
 * text, `mapError` (text) -> the user's text or "".
 */
export function createStremioSync({ auth, library, watch, api, addons, history, now = Date.now, t, mapError = () => '' }) {
  const iso = () => new Date(now()).toISOString();
  const account = () => auth.getState();
  const episodeTitle = (video, number) => video?.title || video?.name || t('stremio:account.episodeTitle', { number });

  // The titles whose finish was counted during the play that reports now: a
  // report every 10 s past 90 % counts one watch, not one per report.
  const countedFinish = new Set();

  function setCloudItem(item) {
    auth.setState({ cloudLibraryItems: replaceItem(account().cloudLibraryItems, item) });
  }

  async function fullMeta(type, id) {
    const addon = addons.enabledAddons().find((entry) => (entry.manifest?.catalogs ?? []).some((catalog) => catalog?.type === type));
    if (!addon) return null;
    try {
      return (await addons.fetchMeta([addon], type, id)) ?? null;
    } catch {
      return null;
    }
  }

  // Addons: the account's that are missing here join the list, then the account gets the whole list.
  async function syncAddonList(authKey) {
    const remote = await api.fetchStremioAddons(authKey);
    addons.mergeAddons(remote);
    // The account's own marks of an addon (official, protected) go back as they came.
    const flagsOf = new Map(remote.filter((entry) => entry?.manifest?.id && entry.flags).map((entry) => [entry.manifest.id, entry.flags]));
    const entries = addons.accountEntries().map((entry) => (flagsOf.has(entry.manifest?.id)
      ? { ...entry, flags: flagsOf.get(entry.manifest.id) } : entry));
    await api.setStremioAddons(authKey, entries);
    addons.markPositionsSynced();
  }

  async function importWatchedEpisodes(item, videos) {
    const decoded = decodeStremioWatched(watchedText(item.state), videos);
    if (decoded.size === 0) return;
    const known = watch.getState().episodeProgress;
    const found = videos.filter((video) => decoded.has(String(video.id)) && known[video.id]?.finished !== true);
    if (found.length === 0) return;
    const at = now();
    watch.getState().setEpisodesFinishedDirectly(Object.fromEntries(found.map((video) => [video.id, {
      videoId: video.id, metaId: item._id, season: video.season, episode: video.episode, progressFraction: 1, finished: true,
      watchedAt: at,
    }])));
    for (const video of found) {
      await quietly(() => history.recordEpisodeWatch(
        String(video.id), item._id, STREMIO_SOURCE, video.season, video.episode, episodeTitle(video, video.episode), 1, 1,
      ));
    }
  }

  // A position the account holds: a film below 90 % or an episode becomes the local history's,
  // unless this machine got further. A position of 0 is no position (finished titles reset it).
  async function importPosition(item, videos) {
    const { state } = item;
    const offset = Number(state.timeOffset);
    const duration = Number(state.duration);
    if (state.video_id == null || !(offset > 0) || !(duration > 0)) return;
    const fraction = Math.min(1, offset / duration);
    const seconds = Math.floor(offset / 1000);
    const total = Math.floor(duration / 1000);
    const id = item._id;
    const store = watch.getState();
    if (!isSeries(item.type)) {
      const local = store.history.find((entry) => entry.metaId === id)?.progressFraction;
      if (fraction >= FINISHED_FRACTION || (local != null && local >= fraction)) return;
      store.recordMovieWatch(id, item.name, item.poster);
      watch.getState().updateMovieProgress(id, fraction);
      await quietly(() => history.recordVodWatch(id, 'movie', STREMIO_SOURCE, item.name, item.poster));
      await quietly(() => history.updateVodWatchProgress(id, 'movie', seconds, total, STREMIO_SOURCE, item.name, item.poster));
      return;
    }
    const { season, episode } = episodeOfState(state);
    const videoId = String(state.video_id);
    if (fraction >= FINISHED_FRACTION) {
      const next = nextVideoAfter(videos, season, episode);
      if (!next) return;
      const started = store.episodeProgress[next.id]?.progressFraction ?? 0;
      store.recordEpisodeStart(id, item.name, item.poster, next.id, next.season, next.episode);
      watch.getState().updateEpisodeProgress(id, next.id, started, next.season, next.episode);
      return;
    }
    const local = store.episodeProgress[videoId]?.progressFraction;
    if (local != null && local >= fraction) return;
    const title = episodeTitle(videos.find((video) => String(video.id) === videoId), episode);
    store.recordEpisodeStart(id, item.name, item.poster, videoId, season, episode);
    watch.getState().updateEpisodeProgress(id, videoId, fraction, season, episode);
    await quietly(() => history.recordVodWatch(id, 'series', STREMIO_SOURCE, item.name, item.poster, season, episode, title));
    await quietly(() => history.updateVodWatchProgress(id, 'series', seconds, total, STREMIO_SOURCE, item.name, item.poster));
    await quietly(() => history.recordEpisodeWatch(videoId, id, STREMIO_SOURCE, season, episode, title, seconds, total));
  }

  // The state a library item is pushed with: the account's, plus this machine's progress.
  function pushedState(record, accountState, movieProgress) {
    const state = { ...(accountState ?? {}) };
    if (!isSeries(record.type)) {
      const entry = watch.getState().history.find((item) => item.metaId === record.id);
      if (!entry) return state;
      const fraction = Number(entry.progressFraction) || 0;
      const known = movieProgress[record.id];
      const finished = fraction >= FINISHED_FRACTION ? 1 : 0;
      if (Number(known?.total_duration) > 0) {
        state.timeOffset = Math.floor(Number(known.progress_seconds) * 1000) || 0;
        state.duration = Math.floor(Number(known.total_duration) * 1000);
      } else {
        state.timeOffset = Math.round(fraction * ASSUMED_MOVIE_MS);
        state.duration = ASSUMED_MOVIE_MS;
      }
      return { ...state, video_id: record.id, flaggedWatched: finished, timesWatched: finished };
    }
    const videos = Array.isArray(record.videos) ? record.videos : [];
    const progress = watch.getState().episodeProgress;
    const finished = videos.filter((video) => progress[video.id]?.finished === true);
    if (finished.length === 0) return state;
    const watched = encodeStremioWatched(finished.map((video) => video.id), videos);
    if (watched) state.watched = watched;
    return {
      ...state, video_id: finished.at(-1).id, timeOffset: 0, duration: ASSUMED_EPISODE_MS, lastWatched: iso(),
    };
  }

  async function syncLibraryItems(authKey) {
    const { syncProgress } = account();
    const before = library.getState().library;
    const beforeById = new Map(before.map((record) => [record.id, record]));
    const cloud = await api.fetchStremioLibrary(authKey);
    auth.setState({ cloudLibraryItems: cloud });
    const localOf = (id) => library.getState().library.find((record) => record.id === id) ?? null;

    const metas = new Map();
    for (const item of cloud) {
      if (item.removed || item.temp || !isSeries(item.type) || !watchedText(item.state)) continue;
      if (localOf(item._id)?.videos?.length) continue;
      const meta = await fullMeta(item.type, item._id);
      if (meta) metas.set(item._id, meta);
    }

    const removedNow = new Set();
    for (const item of cloud) {
      const id = item?._id;
      if (typeof id !== 'string') continue;
      const local = localOf(id);
      if (item.removed && !item.temp) {
        if (local) {
          library.getState().removeLocalLibraryItem(id);
          removedNow.add(id);
        }
        continue;
      }
      if (item.temp) {
        if (local) {
          library.getState().removeLocalLibraryItem(id);
          removedNow.add(id);
        }
      } else if (!local) {
        const meta = metas.get(id);
        library.getState().addLocalLibraryItem(meta ? { ...libraryRecordOf(meta, now()), id } : {
          id, type: item.type, name: item.name, poster: item.poster, posterShape: item.posterShape, videos: [], videoCount: 0,
          lastChecked: 0,
        });
      }
      if (syncProgress && item.state && typeof item.state === 'object') {
        const known = localOf(id) ?? beforeById.get(id);
        const videos = known?.videos?.length ? known.videos : metas.get(id)?.videos ?? [];
        if (isSeries(item.type) && videos.length > 0) await importWatchedEpisodes(item, videos);
        await importPosition(item, videos);
      }
    }

    // What was here when the sync began and the account lacks goes up, except what this run took out.
    const cloudById = new Map(cloud.map((item) => [item?._id, item]));
    const movieIds = before.filter((record) => !isSeries(record.type)).map((record) => record.id);
    const movieProgress = syncProgress ? await quietly(() => history.getBulkMovieProgress(movieIds)) ?? {} : {};
    for (const record of before) {
      if (removedNow.has(record.id)) continue;
      const copy = cloudById.get(record.id);
      if (copy && !copy.removed && !copy.temp) continue;
      const item = {
        _id: record.id,
        name: record.name,
        type: record.type,
        poster: record.poster,
        posterShape: record.posterShape || 'poster',
        removed: false,
        temp: false,
        _ctime: copy?._ctime ?? iso(),
        _mtime: iso(),
        state: syncProgress ? pushedState(record, copy?.state, movieProgress) : { ...(copy?.state ?? {}) },
      };
      await api.putStremioLibraryItem(authKey, item);
      setCloudItem(item);
    }
  }

  async function run() {
    const { authKey } = account();
    if (!authKey) return;
    auth.setState({ isSyncing: true, error: null });
    try {
      if (account().syncAddons) await syncAddonList(authKey);
      if (account().syncLibrary) await syncLibraryItems(authKey);
      if (account().authKey === authKey) auth.setState({ lastSyncTime: now() });
    } catch (error) {
      if (account().authKey === authKey) auth.setState({ error: mapError(messageOf(error)) || t('stremio:account.syncFailed') });
    } finally {
      auth.setState({ isSyncing: false });
    }
  }

  // One run at a time: a call while one runs shares it (start-up and sign-in
  // would otherwise both merge the same addons).
  let running = null;
  function syncNow() {
    running ??= run().finally(() => {
      running = null;
    });
    return running;
  }

  async function videosFor(metaId) {
    const local = library.getState().library.find((record) => record.id === metaId);
    if (local?.videos?.length) return local.videos;
    const meta = await fullMeta('series', metaId);
    const videos = Array.isArray(meta?.videos) ? meta.videos : [];
    if (videos.length > 0 && local) library.getState().updateLibraryItem(metaId, { videos, videoCount: videos.length });
    return videos;
  }

  /** The progress of what plays now, written to the account; every failure is swallowed. */
  async function syncPlaybackProgress(metaId, videoId, positionSeconds, durationSeconds, type, name, poster) {
    const { authKey } = account();
    if (!authKey || !metaId) return;
    try {
      const items = await api.fetchStremioLibrary(authKey);
      const copy = items.find((item) => item?._id === metaId) ?? null;
      const position = Math.max(0, Number(positionSeconds) || 0);
      const duration = Math.max(0, Number(durationSeconds) || 0);
      const finished = position / Math.max(1, duration) >= FINISHED_FRACTION;
      const playing = String(videoId ?? metaId);
      const key = `${metaId}|${playing}`;
      const state = {
        ...(copy?.state ?? {}),
        lastWatched: iso(),
        timeOffset: finished ? 0 : Math.floor(position * 1000),
        duration: Math.floor(duration * 1000),
        video_id: playing,
      };
      if (!isSeries(type)) {
        state.timeWatched = Math.floor(position * 1000);
        if (finished && !countedFinish.has(key)) {
          state.flaggedWatched = 1;
          state.timesWatched = (Number(copy?.state?.timesWatched) || 0) + 1;
        }
      } else {
        const videos = await videosFor(metaId);
        if (videos.length > 0) {
          const progress = watch.getState().episodeProgress;
          const watched = decodeStremioWatched(watchedText(copy?.state), videos);
          for (const video of videos) if (progress[video.id]?.finished === true) watched.add(String(video.id));
          if (finished) watched.add(playing);
          const text = watched.size > 0 ? encodeStremioWatched(watched, videos) : null;
          if (text) state.watched = text;
        }
      }
      if (finished) countedFinish.add(key);
      else countedFinish.delete(key);

      let removed = !copy || copy.removed === true;
      let temp = !copy || copy.temp === true || !Object.hasOwn(copy, 'temp');
      if (library.getState().isInLibrary(metaId)) {
        removed = false;
        temp = false;
      }
      if (temp && !(Number(state.timesWatched) > 0)) removed = true;
      if (removed) temp = true;
      const item = {
        _id: metaId,
        name: copy?.name ?? name,
        type,
        poster: copy?.poster ?? poster,
        posterShape: copy?.posterShape || 'poster',
        removed,
        temp,
        _ctime: copy?._ctime ?? iso(),
        _mtime: iso(),
        state,
        behaviorHints: copy?.behaviorHints,
      };
      setCloudItem(item);
      await api.putStremioLibraryItem(authKey, item);
    } catch {
      // the next report, or the next sync, tries again
    }
  }

  /** Takes a title out of continue watching, here and on the account. */
  async function dismissFromContinueWatching(metaId, type) {
    const copy = account().cloudLibraryItems.find((item) => item?._id === metaId);
    const changed = copy ? { ...copy, state: { ...(copy.state ?? {}), timeOffset: 0 }, _mtime: iso() } : null;
    if (changed) setCloudItem(changed);
    await quietly(() => history.removeFromRecentlyWatched(metaId, type));
    watch.getState().removeFromHistory(metaId);
    const { authKey } = account();
    if (authKey && changed) await quietly(() => api.putStremioLibraryItem(authKey, changed));
  }

  const writesLibrary = () => Boolean(account().authKey && account().syncLibrary);

  // The account item after the user added a title to the library; written without waiting.
  function libraryAdded(record) {
    if (!writesLibrary()) return;
    const copy = account().cloudLibraryItems.find((item) => item?._id === record.id);
    const item = {
      _id: record.id,
      name: record.name,
      type: record.type,
      poster: record.poster,
      posterShape: record.posterShape || 'poster',
      removed: false,
      temp: false,
      _ctime: copy?._ctime ?? iso(),
      _mtime: iso(),
      state: copy?.state ?? {},
    };
    setCloudItem(item);
    quietly(() => api.putStremioLibraryItem(account().authKey, item));
  }

  // After a removal the account keeps a title with progress as a temporary item, else drops it.
  function libraryRemoved(record) {
    if (!writesLibrary()) return;
    const copy = account().cloudLibraryItems.find((item) => item?._id === record.id);
    const state = copy?.state ?? {};
    const hasProgress = Number(state.timeOffset) > 0 || watchedText(state) !== null;
    const item = {
      ...(copy ?? {
        _id: record.id, name: record.name, type: record.type, poster: record.poster, posterShape: record.posterShape || 'poster',
        _ctime: iso(),
      }),
      state,
      temp: true,
      removed: !hasProgress,
      _mtime: iso(),
    };
    setCloudItem(item);
    quietly(() => api.putStremioLibraryItem(account().authKey, item));
  }

  /** The addon list as the addon store hands it, pushed while the account syncs addons. */
  const addonLink = {
    isActive: () => Boolean(account().authKey && account().syncAddons),
    pushAddons: (entries) => api.setStremioAddons(account().authKey, entries),
  };

  return { syncNow, syncPlaybackProgress, dismissFromContinueWatching, libraryAdded, libraryRemoved, addonLink };
}
