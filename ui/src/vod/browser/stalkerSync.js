// A Stalker portal's on-demand category is loaded when it is opened: its
// marker in local storage tells when that last happened. Older markers were a
// plain time; a category such a marker left with only a few rows is loaded
// once more (a past bug stored only the first page of it).
import { listHolds, listHoldsValue } from './listQuery.js';

export const MARKER_VERSION = 2;
/** A legacy category with this many rows or fewer is loaded again once. */
export const HEAL_MAX_ROWS = 14;

export const markerKey = (type, categoryId) => `stalker_sync_ts_${type === 'series' ? 'series' : 'movies'}_${categoryId}`;

/** { synced, ts, legacy, heal } of a stored marker text. */
export function parseMarker(text) {
  const never = { synced: false, ts: 0, legacy: false, heal: null };
  if (text === null || text === undefined || String(text).trim() === '') return never;
  const raw = String(text).trim();
  if (/^\d+(?:\.\d+)?$/.test(raw)) {
    const ts = Number(raw);
    return ts > 0 ? { synced: true, ts, legacy: true, heal: null } : never;
  }
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return never;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return never;
  const ts = Number(parsed.ts);
  if (typeof parsed.ts !== 'number' || !(ts > 0)) return never;
  const version = Number(parsed.v);
  const heal = typeof parsed.heal === 'number' && parsed.heal > 0 ? parsed.heal : null;
  return { synced: true, ts, legacy: parsed.legacy === true || !(version >= MARKER_VERSION), heal };
}

export const freshMarker = (now) => JSON.stringify({ v: MARKER_VERSION, ts: now });
const healedMarker = (ts, now) => JSON.stringify({ v: MARKER_VERSION, ts, legacy: true, heal: now });

/**
 * Whether opening the category loads it: `rows` is its row count (counted up
 * to HEAL_MAX_ROWS + 1), `cacheMinutes` the setting (0: never fresh).
 * Answers { sync, rewrite } where `rewrite` is a marker text to store first.
 */
export function planCategorySync({ marker, rows, cacheMinutes, now }) {
  if (rows === 0) return { sync: true, rewrite: null };
  const cacheMs = Math.max(0, Number(cacheMinutes) || 0) * 60_000;
  const fresh = marker.synced && cacheMs > 0 && now - marker.ts < cacheMs;
  if (marker.synced && marker.legacy && marker.heal === null && rows >= 1 && rows <= HEAL_MAX_ROWS) {
    return { sync: true, rewrite: healedMarker(marker.ts, now) };
  }
  return { sync: !fresh, rewrite: null };
}

/** The condition and values of a category's rows (a series also by its own and its portal category). */
export function categoryRowsCondition(type, categoryId) {
  const id = String(categoryId);
  if (type === 'series') {
    return { sql: `(${listHolds('category_ids')} OR category_id = ? OR _stalker_category = ?)`, params: [listHoldsValue(id), id, id] };
  }
  return { sql: listHolds('category_ids'), params: [listHoldsValue(id)] };
}

/** How many rows a category holds, counted only as far as the heal rule needs. */
export async function countCategoryRows(db, type, categoryId) {
  const { sql, params } = categoryRowsCondition(type, categoryId);
  const table = type === 'series' ? 'vodSeries' : 'vodMovies';
  const rows = await db.query(`SELECT COUNT(*) AS n FROM (SELECT 1 FROM ${table} WHERE ${sql} LIMIT ${HEAL_MAX_ROWS + 1})`, params);
  return Number(rows?.[0]?.n ?? 0);
}

/**
 * Opens a portal category: loads it when the plan says so, unless playback
 * is being resolved. `deps`: db, storage (local storage), syncStalkerCategory,
 * cacheMinutes, now, isResolving, onStart (a load begins), onProgress. Answers "skipped", "fresh" or
 * "synced"; a failed load is thrown with the marker left as it was.
 */
export async function openStalkerCategory({ sourceId, categoryId, type }, deps) {
  const {
    db, storage, syncStalkerCategory, cacheMinutes, now = () => Date.now(), isResolving = () => false, onStart, onProgress,
  } = deps;
  const key = markerKey(type, categoryId);
  let stored = null;
  try {
    stored = storage?.getItem(key) ?? null;
  } catch {
    stored = null;
  }
  const rows = await countCategoryRows(db, type, categoryId);
  const plan = planCategorySync({ marker: parseMarker(stored), rows, cacheMinutes, now: now() });
  if (!plan.sync) return 'fresh';
  if (isResolving()) return 'skipped';
  const write = (value) => {
    try {
      storage?.setItem(key, value);
    } catch {
      // the category is loaded again next time
    }
  };
  if (plan.rewrite) write(plan.rewrite);
  onStart?.();
  await syncStalkerCategory(sourceId, categoryId, type === 'series' ? 'series' : 'movies', onProgress);
  write(freshMarker(now()));
  return 'synced';
}
