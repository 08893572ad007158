// Follows the player for the scrobbling service: a start when an on-demand
// title begins to play, an update every 30 s while it plays, a pause, and a
// stop once it is watched (90 %, or within 5 s of the end), closed or replaced.
// Recordings and trailers are never scrobbled.

export const UPDATE_INTERVAL_MS = 30_000;
const END_MARGIN_S = 5;
const WATCHED_PERCENT = 90;

const imdbOf = (...values) => values.find((value) => typeof value === 'string' && /^tt\d+/.test(value));

const isScrobbled = (item) => Boolean(item)
  && item.source_id !== 'trailer'
  && !String(item.mediaId ?? '').startsWith('recording_')
  && !String(item.url ?? '').startsWith('recording_');

/** What is playing, as the scrobbling service takes it. */
export function activeMediaOf(item, percent = 0) {
  const series = item.type === 'series' || item.episodeId != null;
  const tmdb = Number(String(item.tmdbId ?? '').replace(/\D/g, ''));
  return {
    title: (series ? item.seriesName || item.title : item.title) || 'Unknown Video',
    year: item.year,
    imdbId: imdbOf(item.imdbId, item.mediaId, item.seriesId),
    tmdbId: tmdb > 0 ? tmdb : undefined,
    type: series ? 'series' : 'movie',
    season: series ? item.seasonNum : undefined,
    episode: series ? item.episodeNum : undefined,
    sourceId: item.source_id,
    progressPercent: percent,
  };
}

/**
 * `scrobbler` the service; `update({item, playing, position, duration})` with
 * the player's state whenever it changes (item null when nothing on-demand
 * plays); `dispose()` stops what is being scrobbled.
 */
export function createScrobbleDriver({ scrobbler, setTimer = setInterval, clearTimer = clearInterval }) {
  let current = null; // {key, media, playing, percent, timer, finished}
  const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

  const percentOf = (position, duration) => (Number(duration) > 0
    ? Math.min(100, Math.max(0, (Number(position) / Number(duration)) * 100)) : 0);
  const nearEnd = (position, duration) => Number(duration) > 0
    && (Number(position) >= Number(duration) - END_MARGIN_S || percentOf(position, duration) >= WATCHED_PERCENT);

  function stopTimer() {
    if (current?.timer) clearTimer(current.timer);
    if (current) current.timer = null;
  }
  function startTimer() {
    stopTimer();
    current.timer = setTimer(() => {
      if (current?.playing) quietly(() => scrobbler.updateScrobble(current.percent));
    }, UPDATE_INTERVAL_MS);
  }
  function finish() {
    if (!current) return;
    stopTimer();
    if (!current.finished) {
      const { percent } = current;
      quietly(() => scrobbler.stopScrobble(percent));
    }
    current = null;
  }

  function update({ item, playing, position, duration }) {
    const key = isScrobbled(item) ? `${item.source_id}|${item.mediaId ?? item.url}|${item.episodeId ?? ''}` : null;
    if (current && current.key !== key) finish();
    if (!key) return;
    const percent = percentOf(position, duration);
    if (!current) {
      if (!playing) return;
      const media = activeMediaOf(item, percent);
      current = { key, media, playing: true, percent, timer: null, finished: false };
      quietly(() => scrobbler.startScrobble(media));
      startTimer();
      return;
    }
    current.percent = percent;
    // Ids found after the start (the title's details arrived later) complete the session's media.
    const found = activeMediaOf(item, percent);
    if (!current.media.imdbId && !current.media.tmdbId && (found.imdbId || found.tmdbId)) {
      current.media = { ...current.media, imdbId: found.imdbId, tmdbId: found.tmdbId };
      quietly(() => scrobbler.updateActiveMediaIds(found.imdbId, found.tmdbId));
    }
    if (current.finished) return;
    if (playing && !current.playing) {
      current.playing = true;
      quietly(() => scrobbler.startScrobble({ ...current.media, progressPercent: percent }));
      startTimer();
    } else if (!playing && current.playing) {
      current.playing = false;
      stopTimer();
      if (nearEnd(position, duration)) {
        current.finished = true;
        quietly(() => scrobbler.stopScrobble(percent));
      } else {
        quietly(() => scrobbler.pauseScrobble());
      }
    }
  }

  return { update, dispose: finish };
}
