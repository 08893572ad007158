// Whether an episode is still to come. The native hand-over commands apply the
// same rule (the shared vectors in tests/fixtures/tvshows/ hold both to it).

const DAY_MS = 86_400_000;
const DATE = /^(\d{1,6})-(\d{1,2})-(\d{1,2})/;
const INSTANT_REST = /^[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}:\d{2})$/;

/** Midnight UTC of "YYYY-MM-DD" with the rest of the text, or null for no valid date. */
function readDate(text) {
  const match = DATE.exec(text);
  if (!match) return null;
  const [year, month, day] = match.slice(1, 4).map(Number);
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return { ms: date.getTime(), rest: text.slice(match[0].length) };
}

/** "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "Z" or an offset, in milliseconds; null when it does not read. */
export function airInstantMs(text) {
  if (typeof text !== 'string') return null;
  const date = readDate(text);
  const match = date && INSTANT_REST.exec(date.rest);
  if (!match) return null;
  const [, hour, minute, second = '0', fraction = '', zone] = match;
  if (Number(hour) > 23 || Number(minute) > 59 || Number(second) > 59) return null;
  let ms = date.ms + ((Number(hour) * 60 + Number(minute)) * 60 + Number(second)) * 1000;
  ms += Number(fraction.slice(0, 3).padEnd(3, '0'));
  if (zone === 'Z') return ms;
  const [offsetHours, offsetMinutes] = zone.slice(1).split(':').map(Number);
  if (offsetHours > 23 || offsetMinutes > 59) return null;
  return ms - (zone[0] === '+' ? 1 : -1) * (offsetHours * 60 + offsetMinutes) * 60_000;
}

/** Midnight UTC of an air date "YYYY-MM-DD", or null. */
export function airDateMs(text) {
  if (typeof text !== 'string') return null;
  const date = readDate(text);
  return date && date.rest === '' ? date.ms : null;
}

/**
 * With an air instant, upcoming while that instant is ahead; without one (or
 * one that does not read), while the air date's midnight UTC plus a day is
 * ahead, so tonight's episode is still the next one.
 */
export function isUpcomingEpisode(episode, now) {
  const instant = airInstantMs(episode?.airstamp);
  if (instant !== null) return instant > now;
  const midnight = airDateMs(episode?.airdate);
  return midnight !== null && midnight + DAY_MS > now;
}

/** The upcoming episodes, soonest first (by instant, else by air date). */
export function upcomingEpisodes(episodes, now) {
  const at = (episode) => airInstantMs(episode.airstamp) ?? airDateMs(episode.airdate) ?? Infinity;
  return (episodes ?? []).filter((episode) => isUpcomingEpisode(episode, now)).sort((a, b) => at(a) - at(b));
}
