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

// Building a formatter costs far more than using one, and a list of hundreds
// of shows writes the same few kinds of date: one formatter per language,
// kind and the local zone's offset at the written instant (a formatter keeps
// the zone it was made in, and the zone may change while the page runs).
const formatters = new Map();
function formatterFor(language, kind, options, date) {
  const key = `${language ?? ''}|${kind}|${date.getTimezoneOffset()}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(language, options);
    formatters.set(key, formatter);
  }
  return formatter;
}

/** "Tue, Dec 22": the short weekday, month and day of a date, in `language`. */
export const shortDayLabel = (date, language) =>
  formatterFor(language, 'short-day', { weekday: 'short', month: 'short', day: 'numeric' }, date).format(date);

/** The episode's local air time from its air instant, else its air-time text, else null. */
export function episodeTime(episode, clockFormat, language) {
  const stamp = episode?.airstamp ? new Date(episode.airstamp) : null;
  if (stamp && Number.isFinite(stamp.getTime())) {
    const hour12 = clockFormat !== '24h';
    return formatterFor(language, hour12 ? 'time-12' : 'time-24', { hour: '2-digit', minute: '2-digit', hour12 }, stamp).format(stamp);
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
