// Watch progress while an item plays: the progress of Stremio and Nuvio items
// (the episode history, the Stremio watch history and account) at once and
// every 10 s. `update` is called with the latest player state
// whenever it changes; the timer follows the item and ends with `dispose`.

export const PROGRESS_INTERVAL_MS = 10_000;

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

export const isAddonItem = (item) => item?.source_id === 'stremio' || item?.source_id === 'nuvio';
const itemKey = (item) => (item ? `${item.source_id}|${item.mediaId ?? item.url}` : null);

/**
 * Saves the progress of a Stremio or Nuvio item: the episode history in whole
 * seconds; for Stremio also the fraction in its watch history and, while the
 * account syncs progress, the account. `stremio` gives {watch: the watch
 * history's recorders, account () -> the account's state}.
 */
export async function saveAddonProgress({ item, position, duration, recordEpisodeWatch, stremio }) {
  if (!isAddonItem(item) || !(Number(duration) > 0)) return;
  const isEpisode = item.type === 'series' && item.episodeId != null;
  const waits = [];
  if (isEpisode) {
    waits.push(quietly(() => recordEpisodeWatch?.(
      String(item.episodeId), item.seriesId, item.source_id, item.seasonNum, item.episodeNum, item.episodeTitle,
      Math.round(Number(position)), Math.round(Number(duration)),
    )));
  }
  if (item.source_id === 'stremio' && stremio) {
    const fraction = Math.min(1, Math.max(0, Number(position) / Number(duration)));
    if (isEpisode) {
      waits.push(quietly(() => stremio.watch.updateEpisodeProgress(
        item.stremioId, item.episodeId, fraction, item.seasonNum, item.episodeNum,
        item.nextEpisode?.id, item.nextEpisode?.season, item.nextEpisode?.episode,
      )));
    } else {
      waits.push(quietly(() => stremio.watch.updateMovieProgress(item.stremioId, fraction)));
    }
    const account = stremio.account?.();
    if (account?.authKey && account.syncProgress) {
      waits.push(quietly(() => account.syncPlaybackProgress(
        item.stremioId, isEpisode ? item.episodeId : null, Math.round(Number(position)), Math.round(Number(duration)),
        isEpisode ? 'series' : 'movie', item.seriesName ?? item.title, item.posterUrl,
      )));
    }
  }
  await Promise.all(waits);
}

export function createPlaybackTracking({ recordEpisodeWatch, stremio }) {
  let latest = {};
  let progress = { key: null, timer: null };

  function stopProgress() {
    clearInterval(progress.timer);
    progress = { key: null, timer: null };
  }

  function saveNow() {
    const { item, position, duration } = latest;
    return saveAddonProgress({ item, position, duration, recordEpisodeWatch, stremio });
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

  return {
    update(state) {
      latest = state;
      followProgress(state);
    },
    saveNow,
    dispose() {
      stopProgress();
    },
  };
}
