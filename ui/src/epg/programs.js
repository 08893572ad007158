import { db } from '../library/index.js';
import { toEpochMs, withDecodedDescription } from './descriptions.js';

export const CURRENT_LOOKBACK_MS = 48 * 3_600_000;
export const CURRENT_LOOKAHEAD_MS = 7 * 24 * 3_600_000;
export const IDS_PER_STATEMENT = 500;
export const WINDOW_CACHE_STREAMS = 2_000;

const WINDOW_SQL = (placeholders) => [
  'SELECT * FROM programs_effective',
  `WHERE stream_id IN (${placeholders})`,
  'AND start < ? AND end > ?',
  'ORDER BY start ASC',
].join('\n');

const ALL_SQL = (placeholders) => [
  'SELECT * FROM programs_effective',
  `WHERE stream_id IN (${placeholders})`,
  'ORDER BY start ASC',
].join('\n');

const AROUND_NOW_SQL = [
  'SELECT * FROM programs_effective',
  'WHERE stream_id = ? AND start < ? AND end > ?',
].join('\n');

const iso = (ms) => new Date(ms).toISOString();

/** The running programme at `now`: the latest start among those with start <= now < end. */
export function findCurrentProgram(programs, now) {
  let best = null;
  let bestStart = -Infinity;
  for (const program of programs ?? []) {
    const start = toEpochMs(program.start);
    const end = toEpochMs(program.end);
    if (!Number.isFinite(start) || !Number.isFinite(end)) continue;
    if (start <= now && now < end && start > bestStart) {
      best = program;
      bestStart = start;
    }
  }
  return best;
}

/** The programme with the smallest start at or after `boundary`. */
export function findNextProgram(programs, boundary) {
  let best = null;
  let bestStart = Infinity;
  for (const program of programs ?? []) {
    const start = toEpochMs(program.start);
    if (Number.isFinite(start) && start >= boundary && start < bestStart) {
      best = program;
      bestStart = start;
    }
  }
  return best;
}

/** Programmes of one stream in the bounded window around now (48 h back, 7 days ahead). */
export async function queryProgramsAroundNow(streamId, now, query = db.query.bind(db)) {
  return query(AROUND_NOW_SQL, [streamId, iso(now + CURRENT_LOOKAHEAD_MS), iso(now - CURRENT_LOOKBACK_MS)]);
}

/** The running programme of a stream, description decoded, or null. */
export async function getCurrentProgram(streamId, now = Date.now(), query = undefined) {
  if (!streamId) return null;
  const current = findCurrentProgram(await queryProgramsAroundNow(streamId, now, query), now);
  return current ? withDecodedDescription(current) : null;
}

/** The programme after the running one (or after now when none runs), description decoded, or null. */
export async function getNextProgram(streamId, now = Date.now(), query = undefined) {
  if (!streamId) return null;
  const rows = await queryProgramsAroundNow(streamId, now, query);
  const current = findCurrentProgram(rows, now);
  const boundary = current ? toEpochMs(current.end) : now;
  const next = findNextProgram(rows, boundary);
  return next ? withDecodedDescription(next) : null;
}

function chunks(list, size) {
  const out = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

const byStart = (a, b) => toEpochMs(a.start) - toEpochMs(b.start);

/**
 * Programmes overlapping [from, to) of the given streams, as a Map from stream
 * id to its programmes sorted by start. `previous` ({ start, end, map }) is the
 * answer for the last window: when the window is the same its streams are kept
 * (up to 2,000) and only streams it lacks are read, so a scroll reads just the
 * rows it brings into view. A caller whose programmes changed since `previous`
 * passes none.
 */
export async function queryProgramsInWindow(ids, from, to, previous = null, query = db.query.bind(db)) {
  const start = toEpochMs(from);
  const end = toEpochMs(to);
  const sameWindow = previous && previous.start === start && previous.end === end;
  const map = sameWindow ? new Map(previous.map) : new Map();
  const requested = new Set(ids);
  const missing = [...requested].filter((id) => !map.has(id));
  for (const id of missing) map.set(id, []);
  for (const part of chunks(missing, IDS_PER_STATEMENT)) {
    const rows = await query(WINDOW_SQL(part.map(() => '?').join(', ')), [...part, iso(end), iso(start)]);
    for (const row of rows) map.get(row.stream_id)?.push(withDecodedDescription(row));
  }
  if (map.size > WINDOW_CACHE_STREAMS) {
    for (const id of map.keys()) {
      if (map.size <= WINDOW_CACHE_STREAMS) break;
      if (!requested.has(id)) map.delete(id);
    }
  }
  for (const id of missing) map.get(id).sort(byStart);
  return { start, end, map };
}

/** Every programme of the given streams, as a Map from stream id to its programmes sorted by start. */
export async function queryAllPrograms(ids, query = db.query.bind(db)) {
  const map = new Map();
  for (const id of ids) map.set(id, []);
  for (const part of chunks(ids, IDS_PER_STATEMENT)) {
    const rows = await query(ALL_SQL(part.map(() => '?').join(', ')), part);
    for (const row of rows) map.get(row.stream_id)?.push(withDecodedDescription(row));
  }
  for (const list of map.values()) list.sort(byStart);
  return map;
}
