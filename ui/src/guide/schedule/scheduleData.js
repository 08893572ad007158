import { db } from '../../library/index.js';
import { decodeDescription, toEpochMs, findCurrentProgram } from '../../epg/index.js';

const DAY_MS = 86_400_000;
export const LOOK_BACK_MS = 45 * DAY_MS;
export const LOOK_AHEAD_MS = 14 * DAY_MS;
export const READ_PER_SIDE = 2_000;
export const KEPT = 2_000;
export const KEPT_BEFORE_RUNNING = 1_000;
export const STICKY_PUSH_PX = 44;

// Two reads split at now, so that a long past never crowds out today and the
// days ahead: the newest programmes that started by now, and the next ones.
const BEFORE_SQL = [
  'SELECT * FROM programs_effective',
  'WHERE stream_id = ?',
  'AND start <= ?',
  'AND end > ?',
  'ORDER BY start DESC',
  'LIMIT ?',
].join('\n');

const AFTER_SQL = [
  'SELECT * FROM programs_effective',
  'WHERE stream_id = ?',
  'AND start > ?',
  'AND start < ?',
  'ORDER BY start',
  'LIMIT ?',
].join('\n');

const iso = (ms) => new Date(ms).toISOString();
const startOf = (program) => toEpochMs(program.start);
const endOf = (program) => toEpochMs(program.end);

/**
 * The stored schedule of one channel from 45 days back to 14 days ahead,
 * sorted by start, descriptions decoded: at most 2,000 programmes around now,
 * of which at most 1,000 come before the running one (or before now when
 * nothing runs).
 */
export async function loadChannelSchedule(streamId, now, query = (sql, values) => db.query(sql, values)) {
  const [before, after] = await Promise.all([
    query(BEFORE_SQL, [streamId, iso(now), iso(now - LOOK_BACK_MS), READ_PER_SIDE]),
    query(AFTER_SQL, [streamId, iso(now), iso(now + LOOK_AHEAD_MS), READ_PER_SIDE]),
  ]);
  // Each row's times are read once: a sort that parsed them in every
  // comparison took about as long as the two reads on a long schedule.
  const timed = [];
  for (const row of [...before, ...after]) {
    const start = startOf(row);
    if (Number.isFinite(start) && Number.isFinite(endOf(row))) timed.push({ start, row });
  }
  timed.sort((a, b) => a.start - b.start);
  const list = timed.map(({ row }) => ({ ...row, description: decodeDescription(row.description) }));
  const running = findCurrentProgram(list, now);
  let pivot = running ? list.indexOf(running) : timed.findIndex(({ start }) => start > now);
  if (pivot < 0) pivot = list.length;
  const from = Math.max(0, pivot - KEPT_BEFORE_RUNNING);
  return list.slice(from, from + KEPT);
}

/** The local year, month (from 0) and day of a time, as a grouping key. */
export function dayKey(ms) {
  const date = new Date(ms);
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

const midnight = (ms) => {
  const date = new Date(ms);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
};

/** Whole local days from the day of `time` to today: 0 today, 1 yesterday, -1 tomorrow. */
export const daysAgo = (time, now) => Math.round((midnight(now) - midnight(time)) / DAY_MS);

/** Consecutive runs of programmes on one local day: { key, start, programs }. */
export function groupByDay(programs) {
  const groups = [];
  for (const program of programs) {
    const key = dayKey(startOf(program));
    const last = groups[groups.length - 1];
    if (last?.key === key) last.programs.push(program);
    else groups.push({ key, start: startOf(program), programs: [program] });
  }
  return groups;
}

export const isRunning = (program, now) => startOf(program) <= now && now < endOf(program);

/** The day shown first: the one with a programme running now, else today, else the first; null without days. */
export function defaultDay(groups, now) {
  const running = groups.find((group) => group.programs.some((program) => isRunning(program, now)));
  return (running ?? groups.find((group) => group.key === dayKey(now)) ?? groups[0])?.key ?? null;
}

const contains = (text, needle) => typeof text === 'string' && text.toLowerCase().includes(needle);

/**
 * The list rows for a day key (or "all") and a search text. In "all" a day
 * row, counting that day's programmes that pass the search, opens each day.
 */
export function scheduleRows(groups, day, search) {
  const needle = search.trim().toLowerCase();
  const rows = [];
  for (const group of groups) {
    if (day !== 'all' && group.key !== day) continue;
    const programs = needle
      ? group.programs.filter((p) => contains(p.title, needle) || contains(p.subtitle, needle) || contains(p.description, needle))
      : group.programs;
    if (programs.length === 0) continue;
    if (day === 'all') rows.push({ kind: 'day', key: `day:${group.key}`, day: group.key, start: group.start, count: programs.length });
    for (const program of programs) rows.push({ kind: 'program', key: `p:${program.id}`, day: group.key, program });
  }
  return rows;
}

/**
 * The sticky day header for the drawn rows (`items`: { index, start, size })
 * at a scroll offset: the day of the first visible row, how far it is pushed
 * up by the next day's header coming within 44 px, and the index of a day row
 * it hides by covering it. Null when nothing is drawn.
 */
export function stickyHeader(rows, items, scrollTop) {
  const drawn = [...items].sort((a, b) => a.index - b.index);
  const first = drawn.find((item) => item.start + item.size > scrollTop && rows[item.index]);
  if (!first) return null;
  const { day } = rows[first.index];
  const header = rows.find((row) => row.kind === 'day' && row.day === day);
  if (!header) return null;
  const next = drawn.find((item) => item.index > first.index && rows[item.index]?.kind === 'day');
  const distance = next ? next.start - scrollTop : Infinity;
  const push = distance >= 0 && distance <= STICKY_PUSH_PX ? STICKY_PUSH_PX - distance : 0;
  return { header, push, hiddenIndex: rows[first.index].kind === 'day' ? first.index : null };
}
