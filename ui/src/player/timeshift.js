// The time-shift cache as the seek row shows it: where playback sits inside
// the cached window and how far it is behind live. Times are stream seconds.

const MIN_CACHED_SECONDS = 1;

/** "H:MM:SS" from an hour on, else "M:SS"; "0:00" for negative or non-finite values. */
export function formatSeekTime(seconds) {
  const value = Number(seconds);
  if (seconds === null || !Number.isFinite(value) || value < 0) return '0:00';
  const whole = Math.floor(value);
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

const finite = (value) => (Number.isFinite(Number(value)) && value !== null && value !== '' ? Number(value) : null);

/**
 * The seek row's reading of a time-shift update, or null when there is nothing
 * to seek in (no update, or a cached window of 1 s or less).
 */
export function seekWindow(update) {
  if (!update) return null;
  const cacheStart = finite(update.cacheStart) ?? 0;
  const cacheEnd = finite(update.cacheEnd);
  const cached = finite(update.cachedDuration) ?? (cacheEnd === null ? null : cacheEnd - cacheStart);
  if (cached === null || !(cached > MIN_CACHED_SECONDS)) return null;
  const position = finite(update.timePos) ?? cacheStart;
  const elapsed = position - cacheStart;
  const behind = finite(update.behindLive) ?? Math.max(0, (cacheEnd ?? cacheStart + cached) - position);
  return { cacheStart, cached, elapsed, fraction: Math.min(1, Math.max(0, elapsed / cached)), behind };
}

/** The stream time at `fraction` (kept within 0..1) of the cached window. */
export function seekTarget(window, fraction) {
  const f = Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0));
  return window.cacheStart + f * window.cached;
}
