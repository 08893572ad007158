import { toEpochMs, findCurrentProgram } from '../epg/index.js';

export const SCHEDULE_LIMIT = 1_000;
const DAY_MS = 86_400_000;

const dayKey = (ms) => {
  const date = new Date(ms);
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
};
const startOfDay = (ms) => {
  const date = new Date(ms);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
};

/**
 * The schedule of one channel: the running programme (`fallback` when none of
 * the loaded ones runs) and the later ones by start, at most 1,000, each local
 * day opened by a header entry.
 */
export function scheduleEntries(programs, now, fallback = null, limit = SCHEDULE_LIMIT) {
  const list = (programs ?? []).filter((p) => Number.isFinite(toEpochMs(p.start)) && Number.isFinite(toEpochMs(p.end)));
  const running = findCurrentProgram(list, now) ?? fallback;
  const after = running ? toEpochMs(running.start) : now;
  const later = list
    .filter((p) => p !== running && p.id !== running?.id && toEpochMs(p.start) > after)
    .sort((a, b) => toEpochMs(a.start) - toEpochMs(b.start));
  const shown = (running ? [running, ...later] : later).slice(0, limit);
  const entries = [];
  let day = null;
  for (const program of shown) {
    const start = toEpochMs(program.start);
    if (dayKey(start) !== day) {
      day = dayKey(start);
      entries.push({ kind: 'day', key: `day:${day}`, time: start });
    }
    const end = toEpochMs(program.end);
    entries.push({ kind: 'program', key: `p:${program.id}`, program, running: start <= now && now < end, past: end <= now });
  }
  return entries;
}

/** "today", "yesterday" or null (then the short month and day are shown) for the local day of `time`. */
export function relativeDay(time, now) {
  const diff = Math.round((startOfDay(now) - startOfDay(time)) / DAY_MS);
  if (diff === 0) return 'today';
  if (diff === 1) return 'yesterday';
  return null;
}
