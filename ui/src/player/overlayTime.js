// Times of the channel overlay's programme block.
import i18n from '../i18n/index.js';

const toDate = (value) => (value instanceof Date ? value : new Date(typeof value === 'number' && value < 1e12 ? value * 1000 : value));

/** "09:05 PM" or "21:05" by the clock setting, in the interface language. */
export function formatClock(value, clockFormat = '12h', language = i18n.language) {
  const date = toDate(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleTimeString(language || undefined, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' });
}

/** {fraction, hours, minutes} of a programme at `now`, or null without a sound range. */
export function programmeProgress(start, end, now) {
  const from = toDate(start).getTime();
  const to = toDate(end).getTime();
  if (!Number.isFinite(from) || !Number.isFinite(to) || to <= from) return null;
  const fraction = Math.min(1, Math.max(0, (now - from) / (to - from)));
  const left = Math.max(0, Math.round((to - Math.max(now, from)) / 60000));
  return { fraction, hours: Math.floor(left / 60), minutes: left % 60, totalMinutes: left };
}
