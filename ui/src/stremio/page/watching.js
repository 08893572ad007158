// What the page shows of watch progress: the continue-watching row, the
// history tab and their cards, from the account's items when progress is
// synced, else from the local watch history.

export const FINISHED_FRACTION = 0.9;
// Titles the program plays from its own sources keep their progress in the
// account too; the addon page never lists them.
const OWN_ID_PREFIX = 'iptv:';

const positive = (value) => Number.isFinite(Number(value)) && Number(value) > 0;
const numberOr = (value, fallback = null) => (value === null || value === undefined || value === '' || !Number.isFinite(Number(value))
  ? fallback : Number(value));
const timeOf = (text) => {
  const value = Date.parse(text ?? '');
  return Number.isFinite(value) ? value : 0;
};

/** Season and episode of a video: the last two parts of an id of three or more, else the given fall-back. */
export function episodeOfVideo(videoId, fallback = {}) {
  const parts = String(videoId ?? '').split(':');
  if (parts.length >= 3) {
    const season = numberOr(parts[parts.length - 2]);
    const episode = numberOr(parts[parts.length - 1]);
    if (season !== null && episode !== null) return { season, episode };
  }
  return { season: numberOr(fallback.season), episode: numberOr(fallback.episode) };
}

const numbered = (video) => numberOr(video?.season) !== null && numberOr(video?.episode) !== null;
const byEpisode = (a, b) => Number(a.season) - Number(b.season) || Number(a.episode) - Number(b.episode);

/** The video after (season, episode) in season and episode order, or none. */
export function nextVideoAfter(videos, season, episode) {
  if (season === null || episode === null) return null;
  const after = (Array.isArray(videos) ? videos : []).filter(numbered)
    .filter((video) => byEpisode(video, { season, episode }) > 0)
    .sort(byEpisode);
  return after[0] ?? null;
}

const isOwnTitle = (id) => String(id ?? '').startsWith(OWN_ID_PREFIX);

/**
 * One progress entry of an account item: {id, type, name, poster, fraction,
 * season, episode, videoId, next, time, timeOffset, watched}. `videosOf(id)`
 * gives the local library's videos of a title.
 */
export function accountProgressEntry(item, videosOf) {
  const state = item?.state ?? {};
  const duration = Number(state.duration);
  const fraction = positive(duration) ? Math.min(1, Number(state.timeOffset) / duration) : 0;
  const entry = {
    id: String(item._id),
    type: item.type,
    name: item.name ?? '',
    poster: item.poster ?? '',
    fraction: Number.isFinite(fraction) && fraction > 0 ? fraction : 0,
    season: null,
    episode: null,
    videoId: state.video_id ?? null,
    next: null,
    time: timeOf(item._mtime),
    timeOffset: Number(state.timeOffset) || 0,
    watched: Number(state.flaggedWatched) === 1,
  };
  if (item.type === 'series') {
    Object.assign(entry, episodeOfVideo(state.video_id, state));
    const videos = videosOf(entry.id);
    if (entry.fraction >= FINISHED_FRACTION && Array.isArray(videos) && videos.length > 0) {
      const next = nextVideoAfter(videos, entry.season, entry.episode);
      if (next) entry.next = { season: Number(next.season), episode: Number(next.episode), videoId: String(next.id) };
    }
  }
  return entry;
}

/** An entry of the local watch history in the same shape. */
export function historyProgressEntry(entry) {
  const series = entry?.type === 'series';
  const next = series && entry.nextVideoId
    ? { season: numberOr(entry.nextSeason), episode: numberOr(entry.nextEpisode), videoId: String(entry.nextVideoId) }
    : null;
  return {
    id: String(entry.metaId),
    type: entry.type,
    name: entry.name ?? '',
    poster: entry.poster ?? '',
    fraction: Math.max(0, Math.min(1, Number(entry.progressFraction) || 0)),
    season: series ? numberOr(entry.lastSeason) : null,
    episode: series ? numberOr(entry.lastEpisode) : null,
    videoId: series ? entry.lastWatchedVideoId ?? null : null,
    next,
    time: Number(entry.watchedAt) || 0,
    timeOffset: 0,
    watched: false,
  };
}

const present = (item) => !item?.removed || item?.temp;

/** The account items with progress to resume, newest first. */
export function accountContinueWatching(items, videosOf) {
  return (Array.isArray(items) ? items : [])
    .filter((item) => item && present(item) && item.type !== 'other' && !isOwnTitle(item._id) && positive(item.state?.timeOffset))
    .map((item) => accountProgressEntry(item, videosOf))
    .sort((a, b) => b.time - a.time);
}

/**
 * The continue-watching row: the account's items when signed in with progress
 * sync, else the local watch history.
 */
export function continueWatching({ useAccount, items, history, videosOf }) {
  if (useAccount) return accountContinueWatching(items, videosOf);
  return (Array.isArray(history) ? history : []).filter((entry) => entry && !isOwnTitle(entry.metaId)).map(historyProgressEntry);
}

/**
 * The history tab: the local history, then the account's watched or started
 * items it does not hold yet (when the library is synced).
 */
export function watchHistory({ useAccount, items, history, videosOf }) {
  const local = (Array.isArray(history) ? history : []).filter(Boolean).map(historyProgressEntry);
  if (!useAccount) return local;
  const known = new Set(local.map((entry) => entry.id));
  const fromAccount = (Array.isArray(items) ? items : [])
    .filter((item) => item && (item.temp || !item.removed) && !isOwnTitle(item._id)
      && (Number(item.state?.flaggedWatched) === 1 || positive(item.state?.timeOffset)))
    .filter((item) => !known.has(String(item._id)))
    .map((item) => accountProgressEntry(item, videosOf));
  return [...local, ...fromAccount];
}

/**
 * How a progress card draws: `percent` rounded, `bar` when it shows a
 * progress bar, `badge` {next, season, episode} or none, `next` when it
 * offers the next episode.
 */
export function progressCard(entry) {
  const percent = Math.round((Number(entry?.fraction) || 0) * 100);
  if (entry?.next) return { percent, bar: false, next: true, badge: { next: true, season: entry.next.season, episode: entry.next.episode } };
  const badge = entry?.season !== null && entry?.season !== undefined && entry?.episode !== null && entry?.episode !== undefined
    ? { next: false, season: entry.season, episode: entry.episode } : null;
  return { percent, bar: percent > 2 && percent < 98, next: false, badge };
}

/** The season and video to open an entry on: its next episode, else its last one. */
export function resumePoint(entry) {
  if (entry?.next) return { season: entry.next.season, videoId: entry.next.videoId };
  if (entry?.videoId && entry.type === 'series') return { season: entry.season, videoId: entry.videoId };
  return { season: undefined, videoId: null };
}
