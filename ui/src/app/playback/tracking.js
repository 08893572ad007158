// Watch progress and scrobbling while an item plays: progress of Stremio and
// Nuvio items at once and every 10 s, a scrobble started once ids are known
// and updated every 30 s. `update` is called with the latest player state
// whenever it changes; timers follow the item and end with `dispose`.

export const PROGRESS_INTERVAL_MS = 10_000;
export const SCROBBLE_INTERVAL_MS = 30_000;
const IMDB_ID = /tt\d{7,8}/;

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

export const isAddonItem = (item) => item?.source_id === 'stremio' || item?.source_id === 'nuvio';
const itemKey = (item) => (item ? `${item.source_id}|${item.mediaId ?? item.url}` : null);

/** The item's IMDb id: its own when well-formed, else one found in its media or series id. */
export function imdbIdOf(item) {
  if (typeof item?.imdbId === 'string' && /^tt\d{7,8}$/.test(item.imdbId)) return item.imdbId;
  for (const text of [item?.mediaId, item?.seriesId]) {
    const found = String(text ?? '').match(IMDB_ID);
    if (found) return found[0];
  }
  return null;
}

export const percentOf = (position, duration) => (Number(duration) > 0 ? Math.min(100, (Number(position) / Number(duration)) * 100) : 0);
const nearEnd = (position, duration) => Number(duration) > 0
  && (Number(duration) - Number(position) <= 5 || Number(position) / Number(duration) >= 0.9);

/**
 * Saves the progress of a Stremio or Nuvio item: the episode fraction into
 * the Stremio watch store (not for Nuvio), the episode history in whole
 * seconds, and the Stremio account when it syncs progress.
 */
export async function saveAddonProgress({ item, position, duration, seams, recordEpisodeWatch }) {
  if (!isAddonItem(item) || !(Number(duration) > 0)) return;
  const fraction = Math.min(1, Number(position) / Number(duration));
  const isNuvio = item.source_id === 'nuvio';
  const isEpisode = item.type === 'series' && item.episodeId != null;
  const waits = [];
  if (!isNuvio && isEpisode) {
    waits.push(quietly(() => seams.stremioWatch.updateEpisodeProgress(
      item.stremioId, item.episodeId, fraction, item.seasonNum, item.episodeNum,
      item.nextEpisode?.id, item.nextEpisode?.season, item.nextEpisode?.episode,
    )));
  } else if (!isNuvio) {
    waits.push(quietly(() => seams.stremioWatch.updateMovieProgress(item.stremioId, fraction)));
  }
  if (isEpisode) {
    waits.push(quietly(() => recordEpisodeWatch?.(
      String(item.episodeId), item.seriesId, item.source_id, item.seasonNum, item.episodeNum, item.episodeTitle,
      Math.round(Number(position)), Math.round(Number(duration)),
    )));
  }
  if (!isNuvio) {
    const account = seams.getStremioAccount?.();
    if (account?.authKey && account.syncProgress) {
      waits.push(quietly(() => account.syncPlaybackProgress(
        item.stremioId, isEpisode ? item.episodeId : null, Math.round(Number(position)), Math.round(Number(duration)),
        isEpisode ? 'series' : 'movie', item.seriesName ?? item.title, item.posterUrl,
      )));
    }
  }
  await Promise.all(waits);
}

/** What a scrobble is started with. */
export function scrobbleStart(item, percent) {
  return {
    title: item.seriesName ?? item.title,
    year: item.year,
    imdbId: imdbIdOf(item),
    tmdbId: item.tmdbId ?? null,
    type: item.type === 'series' ? 'episode' : 'movie',
    season: item.seasonNum,
    episode: item.episodeNum,
    sourceId: item.source_id,
    progressPercent: percent,
  };
}

const neverScrobbled = (item) => !item || item.type === 'recording' || item.source_id === 'trailer';

export function createPlaybackTracking({ seams, recordEpisodeWatch, lookupTmdbId = async () => null }) {
  let latest = {};
  let progress = { key: null, timer: null };
  let scrobble = { key: null, timer: null, ids: null, percent: 0, active: false };

  const scrobbler = () => seams.scrobbler ?? {};

  function stopProgress() {
    clearInterval(progress.timer);
    progress = { key: null, timer: null };
  }

  function saveNow() {
    const { item, position, duration } = latest;
    return saveAddonProgress({ item, position, duration, seams, recordEpisodeWatch });
  }

  function followProgress({ item, playing, duration }) {
    const key = isAddonItem(item) && playing && Number(duration) > 0 ? itemKey(item) : null;
    if (key === progress.key) return;
    stopProgress();
    if (!key) return;
    progress.key = key;
    saveNow();
    progress.timer = setInterval(saveNow, PROGRESS_INTERVAL_MS);
  }

  function endScrobble(how) {
    clearInterval(scrobble.timer);
    if (scrobble.active) {
      const percent = Math.min(100, scrobble.percent);
      if (how === 'stop') quietly(() => scrobbler().stopScrobble(percent));
      else quietly(() => scrobbler().pauseScrobble());
    }
    scrobble = { key: null, timer: null, ids: null, percent: scrobble.percent, active: false };
  }

  async function startScrobble(item, key) {
    let tmdbId = item.tmdbId ?? null;
    if (!tmdbId) tmdbId = await lookupTmdbId(item).catch(() => null);
    if (scrobble.key !== key) return;
    const start = { ...scrobbleStart(item, scrobble.percent), tmdbId };
    scrobble.ids = { imdbId: start.imdbId, tmdbId };
    try {
      await scrobbler().startScrobble(start);
    } catch {
      return;
    }
    if (scrobble.key !== key) return;
    scrobble.active = true;
    scrobble.timer = setInterval(() => quietly(() => scrobbler().updateScrobble(scrobble.percent)), SCROBBLE_INTERVAL_MS);
  }

  function followScrobble({ item, playing, position, duration }) {
    if (Number(duration) > 0) scrobble.percent = percentOf(position, duration);
    if (neverScrobbled(item)) {
      if (scrobble.key) endScrobble('stop');
      return;
    }
    const key = itemKey(item);
    if (scrobble.key && scrobble.key !== key) endScrobble('stop');
    if (scrobble.key === key && !playing) {
      endScrobble(nearEnd(position, duration) ? 'stop' : 'pause');
      return;
    }
    if (!playing || !(Number(duration) > 0)) return;
    if (scrobble.key === key) {
      // The same item gained ids it lacked: only the ids change.
      const imdbId = imdbIdOf(item);
      const tmdbId = item.tmdbId ?? scrobble.ids?.tmdbId ?? null;
      if (scrobble.active && scrobble.ids && (imdbId !== scrobble.ids.imdbId || tmdbId !== scrobble.ids.tmdbId)
        && (imdbId || tmdbId)) {
        scrobble.ids = { imdbId, tmdbId };
        quietly(() => scrobbler().updateActiveMediaIds(imdbId, tmdbId));
      }
      return;
    }
    scrobble.key = key;
    startScrobble(item, key);
  }

  return {
    update(state) {
      latest = state;
      followProgress(state);
      followScrobble(state);
    },
    saveNow,
    /** The percentage scrobbled last, for the stop before a next episode. */
    stopScrobbleNow() {
      if (scrobble.key) endScrobble('stop');
    },
    dispose() {
      stopProgress();
      if (scrobble.key) endScrobble('stop');
    },
  };
}
