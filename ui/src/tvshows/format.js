// How the TV calendar writes dates, times, episode numbers and show texts.

const pad = (value) => String(value).padStart(2, '0');

/** The local calendar date of `date` as YYYY-MM-DD. */
export function localDateKey(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The local date at noon of a YYYY-MM-DD text, moved by `days` calendar days. */
export function dateOfKey(key, days = 0) {
  const [year, month, day] = key.split('-').map(Number);
  return new Date(year, month - 1, day + days, 12);
}

export const shiftDateKey = (key, days) => localDateKey(dateOfKey(key, days));

/** "S2E7"; a missing number is "?". */
export function episodeCode(season, number) {
  const part = (value) => (value === null || value === undefined ? '?' : String(value));
  return `S${part(season)}E${part(number)}`;
}

/** The episode's local air time from its air instant, else its air-time text, else null. */
export function episodeTime(episode, clockFormat, language) {
  const stamp = episode?.airstamp ? new Date(episode.airstamp) : null;
  if (stamp && Number.isFinite(stamp.getTime())) {
    return stamp.toLocaleTimeString(language, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' });
  }
  return episode?.airtime || null;
}

const STATUS_TONES = {
  running: 'running',
  ended: 'ended',
  'to be determined': 'tbd',
  'in development': 'development',
};

/** The badge tone of a TVmaze show status (compared in lower case). */
export const statusTone = (status) => STATUS_TONES[String(status ?? '').toLowerCase()] ?? 'other';
