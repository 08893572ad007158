import { utcMidnightOf } from './episodeCache.js';

const DAY_MS = 86_400_000;

/**
 * Whether an episode is still to come: with an air instant, while it is ahead;
 * with only an air date, until that day is over everywhere (its midnight UTC
 * plus a day), so tonight's episode still counts.
 */
export function isUpcomingEpisode(episode, now = Date.now()) {
  const stamp = episode?.airstamp ? Date.parse(episode.airstamp) : Number.NaN;
  if (Number.isFinite(stamp)) return stamp > now;
  const midnight = utcMidnightOf(episode?.airdate);
  return Number.isFinite(midnight) && midnight + DAY_MS > now;
}
