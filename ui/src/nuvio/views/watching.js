// What a continue-watching card reads: the remaining time and the progress.

const MINUTE_MS = 60_000;

/** Whole minutes left, at least 1; null when there is no progress to tell. */
export function remainingMinutes(entry) {
  const position = Number(entry?.position) || 0;
  const duration = Number(entry?.duration) || 0;
  if (position <= 0 || duration <= 0) return null;
  return Math.max(1, Math.round((duration - position) / MINUTE_MS));
}

/** "1h 1m" from an hour on, else "42m". */
export function formatMinutes(minutes) {
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
  return `${minutes}m`;
}

/** Position over duration as a percentage 0..100. */
export function progressPercent(entry) {
  const duration = Number(entry?.duration) || 0;
  if (duration <= 0) return 0;
  return Math.min(100, Math.max(0, ((Number(entry?.position) || 0) / duration) * 100));
}

export const isEpisodeEntry = (entry) => Number(entry?.season) > 0 || Number(entry?.episode) > 0;
