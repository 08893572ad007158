// Watch progress while an item plays: the progress of Stremio and Nuvio items
// at once and every 10 s. `update` is called with the latest player state
// whenever it changes; the timer follows the item and ends with `dispose`.

export const PROGRESS_INTERVAL_MS = 10_000;

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

export const isAddonItem = (item) => item?.source_id === 'stremio' || item?.source_id === 'nuvio';
const itemKey = (item) => (item ? `${item.source_id}|${item.mediaId ?? item.url}` : null);

/** Saves the progress of a Stremio or Nuvio episode into the episode history, in whole seconds. */
export async function saveAddonProgress({ item, position, duration, recordEpisodeWatch }) {
  if (!isAddonItem(item) || !(Number(duration) > 0)) return;
  if (item.type !== 'series' || item.episodeId == null) return;
  await quietly(() => recordEpisodeWatch?.(
    String(item.episodeId), item.seriesId, item.source_id, item.seasonNum, item.episodeNum, item.episodeTitle,
    Math.round(Number(position)), Math.round(Number(duration)),
  ));
}

export function createPlaybackTracking({ recordEpisodeWatch }) {
  let latest = {};
  let progress = { key: null, timer: null };

  function stopProgress() {
    clearInterval(progress.timer);
    progress = { key: null, timer: null };
  }

  function saveNow() {
    const { item, position, duration } = latest;
    return saveAddonProgress({ item, position, duration, recordEpisodeWatch });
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
