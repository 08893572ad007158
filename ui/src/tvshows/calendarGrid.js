import { localDateKey } from './format.js';

/** The shown month as { year, month } (month 0-11) of a date. */
export const monthOf = (date) => ({ year: date.getFullYear(), month: date.getMonth() });

/** The month `step` months away; the day of the month plays no part. */
export function stepMonth({ year, month }, step) {
  const index = year * 12 + month + step;
  return { year: Math.floor(index / 12), month: ((index % 12) + 12) % 12 };
}

/** The month's key for `get_calendar_episodes`: YYYY-MM. */
export const monthKey = ({ year, month }) => `${year}-${String(month + 1).padStart(2, '0')}`;

/**
 * The grid's cells, weeks starting on Sunday: the previous month's days from
 * the Sunday before the 1st, then every day of the month, nothing after it.
 */
export function monthCells({ year, month }) {
  const first = new Date(year, month, 1, 12);
  const cells = [];
  for (let lead = first.getDay(); lead > 0; lead -= 1) {
    const date = new Date(year, month, 1 - lead, 12);
    cells.push({ key: localDateKey(date), day: date.getDate(), otherMonth: true });
  }
  const days = new Date(year, month + 1, 0, 12).getDate();
  for (let day = 1; day <= days; day += 1) {
    cells.push({ key: localDateKey(new Date(year, month, day, 12)), day, otherMonth: false });
  }
  return cells;
}

/** Episodes by the first ten characters of their air date, each day sorted by air time text. */
export function episodesByDay(episodes) {
  const days = new Map();
  for (const episode of episodes ?? []) {
    if (typeof episode?.airdate !== 'string') continue;
    const key = episode.airdate.slice(0, 10);
    if (!days.has(key)) days.set(key, []);
    days.get(key).push(episode);
  }
  for (const list of days.values()) {
    list.sort((a, b) => {
      const left = String(a.airtime ?? '');
      const right = String(b.airtime ?? '');
      if (left === right) return 0;
      return left < right ? -1 : 1;
    });
  }
  return days;
}

export const MAX_CELL_EPISODES = 3;
